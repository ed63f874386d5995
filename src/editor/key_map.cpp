/*
 * Turns each key press into one call on the Session. Extended keys go through a 13-slot table of
 * plain and shifted commands, each with a blink operation that runs first; character keys go
 * through a table with one command per code. Both tables are built at compile time from sparse
 * binding lists, indexed by code minus the first code of their range, so any code left unlisted
 * holds a null command and is ignored. While a name is being typed, HandleKey sends every key to
 * the rename; otherwise it checks the program's own Ctrl keys before the extended table.
 */
#include "editor/key_map.h"

#include "editor/commands.h"

namespace kelvo {

namespace {

// Keys whose only action is the blink operation of their row.
void Nothing(Session&) {}

// Each instantiation is its own capture-free function, so an AdjustValue call with fixed arguments
// fits the plain function pointer Command.
template <Adjust kind, Axis axis, Direction direction>
void Adjusting(Session& s) {
  AdjustValue(s, kind, axis, direction);
}

constexpr auto kUp = Direction::kUp;
constexpr auto kDown = Direction::kDown;

// Used only to build kExtended: pairs a key code with its binding.
struct ExtendedKeyBinding {
  uint16_t code;
  ExtendedBinding binding;
};

// Shift turns the cursor keys from the grid to moving, and the keys around them to turning.
// Grey minus, grey plus and the keypad's centre have no binding.
constexpr ExtendedKeyBinding kExtendedBindings[] = {
    {key::kHome,
     {Nothing, Adjusting<Adjust::kTurn, Axis::kY, kDown>, BlinkOp::kRestart, BlinkOp::kRestart}},
    {key::kUp,
     {SelectPreviousRow, Adjusting<Adjust::kMove, Axis::kY, kUp>, BlinkOp::kRestartAtOnce,
      BlinkOp::kRestart}},
    {key::kPageUp,
     {Nothing, Adjusting<Adjust::kTurn, Axis::kX, kDown>, BlinkOp::kRestart, BlinkOp::kRestart}},
    {key::kLeft,
     {SelectPreviousColumn, Adjusting<Adjust::kMove, Axis::kX, kDown>, BlinkOp::kRestartAtOnce,
      BlinkOp::kRestart}},
    {key::kRight,
     {SelectNextColumn, Adjusting<Adjust::kMove, Axis::kX, kUp>, BlinkOp::kRestartAtOnce,
      BlinkOp::kRestart}},
    {key::kEnd,
     {Nothing, Adjusting<Adjust::kTurn, Axis::kY, kUp>, BlinkOp::kRestart, BlinkOp::kRestart}},
    {key::kDown,
     {SelectNextRow, Adjusting<Adjust::kMove, Axis::kY, kDown>, BlinkOp::kRestartAtOnce,
      BlinkOp::kRestart}},
    {key::kPageDown,
     {Nothing, Adjusting<Adjust::kTurn, Axis::kZ, kDown>, BlinkOp::kRestart, BlinkOp::kRestart}},
    {key::kInsert,
     {Nothing, Adjusting<Adjust::kTurn, Axis::kX, kUp>, BlinkOp::kRestart, BlinkOp::kRestart}},
    {key::kDelete,
     {ClearCell, Adjusting<Adjust::kTurn, Axis::kZ, kUp>, BlinkOp::kRestart, BlinkOp::kRestart}},
};

// Slots not named in kExtendedBindings keep a default ExtendedBinding, with null commands and
// BlinkOp::kNone, so those keys do nothing at all; a code listed twice keeps its last binding.
constexpr std::array<ExtendedBinding, kExtendedKeys> BuildExtendedTable() {
  std::array<ExtendedBinding, kExtendedKeys> table{};
  for (const ExtendedKeyBinding& row : kExtendedBindings) {
    table[row.code - key::kFirstExtended] = row.binding;
  }
  return table;
}

constexpr std::array<ExtendedBinding, kExtendedKeys> kExtended = BuildExtendedTable();

struct CharacterBinding {
  char16_t code;
  Command command;
};

// Like Adjusting, these give one plain function per digit or texture number.
template <int Digit>
void Type(Session& s) {
  TypeDigit(s, Digit);
}
template <int Number>
void Texture(Session& s) {
  ChooseTexture(s, Number);
}

// Codes 8, 9, 13, 27 and 32 are Backspace, Tab, Enter, Esc and Space, as the help lists them. The
// list is in character order, so texture numbers follow the help's "! @ # $ % ^ & * ( )" rather
// than rising: '^' is texture 5. Capture-free lambdas convert to Command.
constexpr CharacterBinding kCharacterBindings[] = {
    {8, DropLastDigit},
    {9, SelectNextCell},
    {13, NextReferencePoint},
    {27, Quit},
    {32, FlashReference},
    {'!', Texture<0>},
    {'"', [](Session& s) { ScaleTexture(s, +2); }},
    {'#', Texture<2>},
    {'$', Texture<3>},
    {'%', Texture<4>},
    {'&', Texture<6>},
    {'\'', [](Session& s) { ScaleTexture(s, +1); }},
    {'(', Texture<8>},
    {')', Texture<9>},
    {'*', Texture<7>},
    {',', PreviousPolygon},
    {'-', NegateCell},
    {'.', NextPolygon},
    {'/', MovePolygonToEnd},
    {'0', Type<0>},
    {'1', Type<1>},
    {'2', Type<2>},
    {'3', Type<3>},
    {'4', Type<4>},
    {'5', Type<5>},
    {'6', Type<6>},
    {'7', Type<7>},
    {'8', Type<8>},
    {'9', Type<9>},
    {':', [](Session& s) { ScaleTexture(s, -2); }},
    {';', [](Session& s) { ScaleTexture(s, -1); }},
    {'<', PreviousLimb},
    {'>', NextLimb},
    {'@', Texture<1>},
    {'A', PreviousFrame},
    {'C', ToggleBackground},
    {'D', DeletePolygon},
    {'E', RequestExport},
    {'F', ViewsBackward},
    {'G', ToggleCurrentLimbOnly},
    {'H', ToggleLimbHidden},
    {'I', [](Session& s) { IntensityKey(s, -1); }},
    {'J', StepPolygons},
    {'K', ToggleEditLock},
    {'L', LoadModel},
    {'M', [](Session& s) { MirrorPolygon(s, true); }},
    {'N', NewPolygon},
    {'O', MakeSymmetric},
    {'P', ToggleEditingDataPlace},
    {'Q', [](Session& s) { ColourKey(s, -16); }},
    {'R', PreviousMode},
    {'S', SaveModel},
    {'T', ToggleSurface},
    {'U', [](Session& s) { CopyFromReference(s, true); }},
    {'V', ToggleReferenceCursor},
    {'W', [](Session& s) { ColourKey(s, -32); }},
    {'X', CopyWholeFrame},
    {'Y', MirrorArmWalk},
    {'Z', ToggleMagnified},
    {'[', PreviousReferencePolygon},
    {'\\', ShowLimbAngles},
    {']', NextReferencePolygon},
    {'^', Texture<5>},
    {'a', NextFrame},
    {'c', ToggleBackground},
    {'d', DeletePolygon},
    {'e', RequestExport},
    {'f', ViewsForward},
    {'g', ToggleCurrentLimbOnly},
    {'h', ToggleLimbHidden},
    {'i', [](Session& s) { IntensityKey(s, +1); }},
    {'j', BridgePolygons},
    {'k', ToggleEditLock},
    {'l', LoadModel},
    {'m', [](Session& s) { MirrorPolygon(s, false); }},
    {'n', NewPolygon},
    {'o', MakeSymmetric},
    {'p', ToggleEditingDataPlace},
    {'q', [](Session& s) { ColourKey(s, +16); }},
    {'r', NextMode},
    {'s', SaveModel},
    {'t', ToggleSurface},
    {'u', [](Session& s) { CopyFromReference(s, false); }},
    {'v', ToggleReferenceCursor},
    {'w', [](Session& s) { ColourKey(s, +32); }},
    {'x', CopyPartialFrame},
    {'z', ToggleMagnified},
    {'{',
     [](Session& s) {
       // Character keys have no blink operation in the table, so '{' and '}' restart the blink
       // themselves, as the Shift keys get it from RunBlink.
       RestartBlink(s.editor, s.now);
       AdjustValue(s, Adjust::kMove, Axis::kZ, kDown);
     }},
    {'|', ShowLimbAngles},
    {'}',
     [](Session& s) {
       RestartBlink(s.editor, s.now);
       AdjustValue(s, Adjust::kMove, Axis::kZ, kUp);
     }},
    {'~', ToggleTextureSize},
};

// The index is code minus kFirstCharacter: with 8 first, 'A' (65) goes to slot 57 and '~' (126) to
// slot 118, the last.
constexpr std::array<Command, kCharacterKeys> BuildCharacterTable() {
  std::array<Command, kCharacterKeys> table{};
  for (const CharacterBinding& binding : kCharacterBindings) {
    table[binding.code - key::kFirstCharacter] = binding.command;
  }
  return table;
}

constexpr std::array<Command, kCharacterKeys> kCharacters = BuildCharacterTable();

// The program's own editing keys, beyond the 13 extended keys of the map.
struct OwnKeyBinding {
  uint16_t code;
  Command command;
};
// Checked in HandleKey before the extended table, and only without Shift.
constexpr OwnKeyBinding kOwnBindings[] = {
    {key::kCtrlN, NewAnimation},
    {key::kCtrlInsert, InsertFrame},
    {key::kCtrlDelete, DeleteFrame},
    {key::kCtrlR, StartRename},
};

void RunBlink(BlinkOp op, Session& s) {
  if (op == BlinkOp::kRestart) RestartBlink(s.editor, s.now);
  if (op == BlinkOp::kRestartAtOnce) RestartBlinkAtOnce(s.editor, s.now);
}

}  // namespace

const std::array<ExtendedBinding, kExtendedKeys>& ExtendedKeyTable() {
  return kExtended;
}

const std::array<Command, kCharacterKeys>& CharacterKeyTable() {
  return kCharacters;
}

std::span<const uint16_t> OwnEditingKeys() {
  // Built once from kOwnBindings, so the list of codes always follows that table.
  static constexpr auto kCodes = [] {
    std::array<uint16_t, std::size(kOwnBindings)> codes{};
    for (size_t i = 0; i < codes.size(); ++i) codes[i] = kOwnBindings[i].code;
    return codes;
  }();
  return kCodes;
}

void HandleKey(Session& session, const KeyEvent& key) {
  // Renaming takes every key first, the own keys and Esc included.
  if (session.editor.renaming) {
    RenameKey(session, key);
    return;
  }
  if (key.extended) {
    for (const OwnKeyBinding& own : kOwnBindings) {
      // A shifted own key is not taken here and goes on to the extended table.
      if (own.code == key.code && !key.shift) {
        own.command(session);
        return;
      }
    }
    if (key.code < key::kFirstExtended || key.code > key::kLastExtended) return;
    const ExtendedBinding& binding = kExtended[key.code - key::kFirstExtended];
    // The blink runs before the command, so a key whose command does nothing, like plain Home,
    // still restarts it.
    RunBlink(key.shift ? binding.shiftedBlink : binding.plainBlink, session);
    const Command command = key.shift ? binding.shifted : binding.plain;
    if (command != nullptr) command(session);
    return;
  }
  // Characters outside the table's range, and those with a null slot, do nothing.
  if (key.code < key::kFirstCharacter || key.code > key::kLastCharacter) return;
  const Command command = kCharacters[key.code - key::kFirstCharacter];
  if (command != nullptr) command(session);
}

}  // namespace kelvo
