// glTF's node transforms as 4 x 4 matrices, for the tools and tests that read exported files back.
#pragma once

#include <array>
#include <vector>

namespace gltf_matrix {

using Mat = std::array<double, 16>;  // column-major, as glTF

inline Mat Multiply(const Mat& a, const Mat& b) {
  Mat m{};
  for (int c = 0; c < 4; ++c) {
    for (int r = 0; r < 4; ++r) {
      for (int k = 0; k < 4; ++k) m[c * 4 + r] += a[k * 4 + r] * b[c * 4 + k];
    }
  }
  return m;
}

// Translation, rotation (a unit quaternion x, y, z, w) and scale, applied scale first.
inline Mat Trs(const std::vector<double>& t, const std::vector<double>& q,
               const std::vector<double>& s) {
  const double x = q[0], y = q[1], z = q[2], w = q[3];
  return {s[0] * (1 - 2 * (y * y + z * z)),
          s[0] * 2 * (x * y + z * w),
          s[0] * 2 * (x * z - y * w),
          0,
          s[1] * 2 * (x * y - z * w),
          s[1] * (1 - 2 * (x * x + z * z)),
          s[1] * 2 * (y * z + x * w),
          0,
          s[2] * 2 * (x * z + y * w),
          s[2] * 2 * (y * z - x * w),
          s[2] * (1 - 2 * (x * x + y * y)),
          0,
          t[0],
          t[1],
          t[2],
          1};
}

}  // namespace gltf_matrix
