// SVD and least-squares solving at the B-snake's size (301 x 20) and a large
// contour's (3001 x 200), beside LAPACK's dgesvd (thin U, as our SVD returns) and
// dgelss (SVD-based least squares) when LAPACKE is available.

#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "numerics/matrix.h"

#ifdef LUMORA_HAVE_LAPACKE
#include <lapacke.h>
#endif

namespace lumora {

namespace {

CMatrix Random(int r, int c, unsigned seed) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> d(-1, 1);
  CMatrix m(r, c);
  for (int i = 0; i < r * c; ++i) m.data[i] = d(rng);
  return m;
}

void BM_SVD(benchmark::State& state) {
  const CMatrix A = Random(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)), 1);
  CMatrix U, W, V;
  for (auto _ : state) {
    if (!A.SVD(U, W, V)) {
      state.SkipWithError("SVD failed");
      break;
    }
    benchmark::DoNotOptimize(W.data.get());
  }
}

void BM_Solve(benchmark::State& state) {
  const int m = static_cast<int>(state.range(0)), n = static_cast<int>(state.range(1));
  const CMatrix A = Random(m, n, 1), b = Random(m, 2, 2);  // x and y of a contour
  for (auto _ : state) {
    CMatrix x = A.Solve(b);
    benchmark::DoNotOptimize(x.data.get());
  }
}

#ifdef LUMORA_HAVE_LAPACKE
void BM_LapackSVD(benchmark::State& state) {
  const int m = static_cast<int>(state.range(0)), n = static_cast<int>(state.range(1));
  const CMatrix A = Random(m, n, 1);
  std::vector<double> a(A.data.get(), A.data.get() + A.Count()), s(n), u(size_t(m) * n),
      vt(size_t(n) * n), superb(n);
  for (auto _ : state) {
    std::copy_n(A.data.get(), A.Count(), a.begin());
    LAPACKE_dgesvd(LAPACK_ROW_MAJOR, 'S', 'S', m, n, a.data(), n, s.data(), u.data(), n, vt.data(),
                   n, superb.data());
    benchmark::DoNotOptimize(s.data());
  }
}

void BM_LapackSolve(benchmark::State& state) {
  const int m = static_cast<int>(state.range(0)), n = static_cast<int>(state.range(1));
  const CMatrix A = Random(m, n, 1), B = Random(m, 2, 2);
  std::vector<double> a(A.data.get(), A.data.get() + A.Count()),
      b(B.data.get(), B.data.get() + B.Count()), s(n);
  lapack_int rank = 0;
  for (auto _ : state) {
    std::copy_n(A.data.get(), A.Count(), a.begin());
    std::copy_n(B.data.get(), B.Count(), b.begin());
    LAPACKE_dgelss(LAPACK_ROW_MAJOR, m, n, 2, a.data(), n, b.data(), 2, s.data(), 1e-20, &rank);
    benchmark::DoNotOptimize(b.data());
  }
}
#endif

void Sizes(benchmark::internal::Benchmark* b) {
  b->Args({301, 20})->Args({3001, 200})->Unit(benchmark::kMillisecond);
}

}  // namespace

BENCHMARK(BM_SVD)->Apply(Sizes);
BENCHMARK(BM_Solve)->Apply(Sizes);
#ifdef LUMORA_HAVE_LAPACKE
BENCHMARK(BM_LapackSVD)->Apply(Sizes);
BENCHMARK(BM_LapackSolve)->Apply(Sizes);
#endif

}  // namespace lumora
