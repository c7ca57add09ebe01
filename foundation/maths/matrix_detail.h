// Element-wise and product loops shared by the square float matrices (Matrix,
// Matrix3, Matrix2); not for other code. Every result is formed in a temporary,
// so an output may be one of the operands.
#pragma once

namespace matrix_detail {

template <typename M>
constexpr int kOrder = static_cast<int>(sizeof(M::m) / sizeof(M::m[0]));

template <typename M, typename F>
M* ForEach(M* out, const M& a, F f) {
  M r;
  for (int i = 0; i < kOrder<M>; ++i)
    for (int j = 0; j < kOrder<M>; ++j) r.m[i][j] = f(a.m[i][j]);
  *out = r;
  return out;
}

template <typename M, typename F>
M* ForEachPair(M* out, const M& a, const M& b, F f) {
  M r;
  for (int i = 0; i < kOrder<M>; ++i)
    for (int j = 0; j < kOrder<M>; ++j) r.m[i][j] = f(a.m[i][j], b.m[i][j]);
  *out = r;
  return out;
}

// a · b. Each sum starts from its first product and adds the others in order,
// so a zero result keeps the sign it gets from the products.
template <typename M>
M* Multiply(M* out, const M& a, const M& b) {
  M r;
  for (int i = 0; i < kOrder<M>; ++i)
    for (int j = 0; j < kOrder<M>; ++j) {
      float sum = a.m[i][0] * b.m[0][j];
      for (int k = 1; k < kOrder<M>; ++k) sum += a.m[i][k] * b.m[k][j];
      r.m[i][j] = sum;
    }
  *out = r;
  return out;
}

template <typename M>
M* Transpose(M* out, const M& a) {
  M r;
  for (int i = 0; i < kOrder<M>; ++i)
    for (int j = 0; j < kOrder<M>; ++j) r.m[i][j] = a.m[j][i];
  *out = r;
  return out;
}

}  // namespace matrix_detail
