// SVD and least-squares solving at the B-snake's size (301 x 20) and a large
// contour's (3001 x 200), beside OpenBLAS's dgesvd (thin U, as our SVD returns) and
// dgelss (SVD-based least squares) on one thread, when OpenBLAS is available. Our
// matrices are row-major, so the peer's figure includes the transposed copy in and
// out that LAPACKE's row-major interface would make.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <vector>

#include "numerics/matrix.h"

#ifdef LUMORA_HAVE_OPENBLAS
#include <dlfcn.h>

extern "C" {
void dgesvd_(const char* jobu, const char* jobvt, const int* m, const int* n, double* a,
             const int* lda, double* s, double* u, const int* ldu, double* vt, const int* ldvt,
             double* work, const int* lwork, int* info);
void dgelss_(const int* m, const int* n, const int* nrhs, double* a, const int* lda, double* b,
             const int* ldb, double* s, const double* rcond, int* rank, double* work,
             const int* lwork, int* info);
char* openblas_get_config();
void openblas_set_num_threads(int n);
}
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

#ifdef LUMORA_HAVE_OPENBLAS
// Row-major r x c into column-major, and back.
void ToColumnMajor(const double* a, int r, int c, double* out) {
  for (int i = 0; i < r; ++i)
    for (int j = 0; j < c; ++j)
      out[static_cast<size_t>(j) * r + i] = a[static_cast<size_t>(i) * c + j];
}

void BM_OpenBlasSVD(benchmark::State& state) {
  const int m = static_cast<int>(state.range(0)), n = static_cast<int>(state.range(1));
  const CMatrix A = Random(m, n, 1);
  std::vector<double> a(A.Count()), s(n), u(size_t(m) * n), vt(size_t(n) * n), U(u.size()),
      Vt(vt.size());
  int info = 0, lwork = -1;
  double query = 0;
  dgesvd_("S", "S", &m, &n, a.data(), &m, s.data(), u.data(), &m, vt.data(), &n, &query, &lwork,
          &info);
  lwork = static_cast<int>(query);
  std::vector<double> work(std::max(lwork, 1));
  for (auto _ : state) {
    ToColumnMajor(A.data.get(), m, n, a.data());
    dgesvd_("S", "S", &m, &n, a.data(), &m, s.data(), u.data(), &m, vt.data(), &n, work.data(),
            &lwork, &info);
    ToColumnMajor(u.data(), n, m, U.data());  // column-major m x n back to row-major
    ToColumnMajor(vt.data(), n, n, Vt.data());
    benchmark::DoNotOptimize(U.data());
    benchmark::DoNotOptimize(Vt.data());
  }
  if (info != 0) state.SkipWithError("dgesvd failed");
}

void BM_OpenBlasSolve(benchmark::State& state) {
  const int m = static_cast<int>(state.range(0)), n = static_cast<int>(state.range(1));
  const CMatrix A = Random(m, n, 1), B = Random(m, 2, 2);
  std::vector<double> a(A.Count()), b(B.Count()), s(n);
  int rank = 0, info = 0, lwork = -1, nrhs = 2;
  const double rcond = 1e-20;
  double query = 0;
  dgelss_(&m, &n, &nrhs, a.data(), &m, b.data(), &m, s.data(), &rcond, &rank, &query, &lwork,
          &info);
  lwork = static_cast<int>(query);
  std::vector<double> work(std::max(lwork, 1));
  for (auto _ : state) {
    ToColumnMajor(A.data.get(), m, n, a.data());
    ToColumnMajor(B.data.get(), m, 2, b.data());
    dgelss_(&m, &n, &nrhs, a.data(), &m, b.data(), &m, s.data(), &rcond, &rank, work.data(), &lwork,
            &info);
    benchmark::DoNotOptimize(b.data());
  }
  if (info != 0) state.SkipWithError("dgelss failed");
}

// One thread, and proof that OpenBLAS (not reference LAPACK) answers dgesvd.
const bool kOpenBlasReady = [] {
  openblas_set_num_threads(1);
  Dl_info where{};
  dladdr(reinterpret_cast<void*>(&dgesvd_), &where);
  std::fprintf(stderr, "dgesvd from %s (%s)\n", where.dli_fname ? where.dli_fname : "?",
               openblas_get_config());
  return true;
}();
#endif

void Sizes(benchmark::internal::Benchmark* b) {
  b->Args({301, 20})->Args({3001, 200})->Unit(benchmark::kMillisecond);
}

}  // namespace

BENCHMARK(BM_SVD)->Apply(Sizes);
#ifdef LUMORA_HAVE_OPENBLAS
BENCHMARK(BM_OpenBlasSVD)->Apply(Sizes);
#endif
BENCHMARK(BM_Solve)->Apply(Sizes);
#ifdef LUMORA_HAVE_OPENBLAS
BENCHMARK(BM_OpenBlasSolve)->Apply(Sizes);
#endif

}  // namespace lumora
