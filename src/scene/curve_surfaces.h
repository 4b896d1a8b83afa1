#pragma once

#include <memory>
#include <vector>

#include "scene/scene_object.h"
#include "scene/wavefront_curve.h"

namespace lumora {

class CBSpline;

// A surface of revolution: a planar cubic B-spline meridian (x = radius, y =
// height, in curve units) spun about the vertical axis. Model units = curve units
// x scale; the meridian's sampled height range is centred on 0.
class CRevSurface : public C3DObject {
 public:
  static const SceneClass classCRevSurface;

  explicit CRevSurface(double scale = 0.1);
  ~CRevSurface() override;
  const SceneClass* GetRuntimeClass() const override { return &classCRevSurface; }

  // Signed distance: positive on the side the meridian normal points to; 0.0
  // without a meridian segment.
  double DistanceTo(double x, double y, double z) override;
  void ClearGeometry() override;

  // Loads the meridian from a binary curve file (".b"). Returns 1 on success, 0
  // when the file cannot be opened or its contents are rejected (the meridian is
  // then empty).
  [[nodiscard]] virtual int LoadMeridian(const char* path);

  // Builds the mesh: `samples` rows per meridian segment (plus the end row of an
  // open meridian), `angularSteps` vertices per row. Returns 1; a meridian
  // without segments gives an empty mesh. A mesh that cannot be allocated is left
  // empty and gives 0.
  [[nodiscard]] virtual int BuildSurface(int angularSteps, int samples);

  CBSpline& Meridian() { return *meridian; }
  double Scale() const { return scale; }
  double VerticalOffset() const { return verticalOffset; }

 private:
  // BuildSurface's work; throws when the mesh cannot be allocated.
  int BuildMesh(int angularSteps, int samples);
  // Meridian point and unit tangent at the global parameter t in [0, S]; t = S
  // is evaluated as the end of segment S - 1.
  void EvalMeridian(double t, double& x, double& y, double* tx, double* ty) const;
  void BuildSampleTable();

  std::unique_ptr<CBSpline> meridian;
  double scale;
  double verticalOffset = 0.0;
  std::vector<double> sampleX, sampleY, sampleT;
  int32_t sampleCount = 0;
};

// A tube of fixed radius swept along a 3D cubic B-spline read from a Wavefront
// curve file.
class CTubularSurface : public C3DObject {
 public:
  static const SceneClass classCTubularSurface;

  CTubularSurface();
  ~CTubularSurface() override;
  const SceneClass* GetRuntimeClass() const override { return &classCTubularSurface; }

  // |q - C(t)| - radius at the curve point nearest to q (negative inside the
  // tube); 0.0 without a curve.
  double DistanceTo(double x, double y, double z) override;
  void ClearGeometry() override;

  // Reads the curve file (see ReadWavefrontCurve) and builds the spline.
  // Returns 1 when the file was read, 0 otherwise (the surface is then empty).
  // A file read without a usable curve returns 1 and builds an empty tube.
  [[nodiscard]] virtual int LoadCurve(const char* path);

  // Sweeps a circle of `radius` with `stepsAround` vertices along the curve, with
  // `stepsPerCtrlPt` rings per control point. Returns 1; a mesh that cannot be
  // allocated is left empty and gives 0.
  [[nodiscard]] virtual int BuildSurface(double radius, int stepsAround, int stepsPerCtrlPt);

  const WavefrontCurve& Curve() const { return file; }
  bool HasCurve() const { return curve != nullptr; }
  SplineCurve3* Spline() { return curve.get(); }
  double TStart() const { return tStart; }
  double TEnd() const { return tEnd; }
  double Radius() const { return radius; }
  // Curve samples the distance queries start from; 0 before the first query.
  int32_t SampleCount() const { return sampleCount; }

 private:
  // BuildSurface's work; throws when the mesh cannot be allocated.
  int BuildMesh(double radius, int stepsAround, int stepsPerCtrlPt);
  void ComputeRange();
  void BuildSampleTable();

  WavefrontCurve file;
  double radius = 0.0;
  std::unique_ptr<SplineCurve3> curve;
  std::vector<Vec3d> samplePoints;
  std::vector<double> sampleParams;
  int32_t sampleCount = 0;
  double tStart = 0.0;
  double tEnd = 0.0;
};

}  // namespace lumora
