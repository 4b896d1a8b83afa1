/*
 * Tests the image export in three parts. The first part is the numeric mapping from dialog filters
 * to format codes and extensions, and the naming of a numbered series. The second is
 * CLumoraDoc::SaveImageSeries in export and project mode: skipped images, failures, cancel, an
 * image list that changes during the series, and re-pointing. The third is WriteImageAndCompanions
 * (companion files, grey and contour conversions, failure cases) and BuildSilhouetteMask, which is
 * checked against an independent point-in-polygon test. Each test writes into its own
 * ScratchFolder. PixelFromTop counts rows from the top, as the contours do, while GetPixel rows
 * count from the bottom.
 */
#include "project/image_export.h"

#include <gtest/gtest.h>

#include <fstream>
#include <random>

#include "base/messages.h"
#include "project/project_test_util.h"

namespace lumora {

namespace {

using namespace project_test;

constexpr ImageFormatCode kBmp = ImageFormatCode::Bmp;

TEST(ImageExportTest, FormatsAndNames) {
  // The expectations compare against raw numeric codes, so renumbering ImageFormatCode fails here.
  // Filter indexes 0 and 9 fall back to JPEG's code, and code 3 gets "jpg" like any unlisted code.
  auto code = [](int number) { return static_cast<ImageFormatCode>(number); };
  EXPECT_EQ(FormatOfFilterIndex(1), code(1));
  EXPECT_EQ(FormatOfFilterIndex(2), code(0));
  EXPECT_EQ(FormatOfFilterIndex(3), code(4));
  EXPECT_EQ(FormatOfFilterIndex(4), code(5));
  EXPECT_EQ(FormatOfFilterIndex(0), code(1));
  EXPECT_EQ(FormatOfFilterIndex(9), code(1));
  EXPECT_STREQ(ExtensionOfFormat(code(0)), "bmp");
  EXPECT_STREQ(ExtensionOfFormat(code(1)), "jpg");
  EXPECT_STREQ(ExtensionOfFormat(code(4)), "png");
  EXPECT_STREQ(ExtensionOfFormat(code(5)), "pgm");
  EXPECT_STREQ(ExtensionOfFormat(code(6)), "pgm");
  EXPECT_STREQ(ExtensionOfFormat(code(3)), "jpg");

  EXPECT_EQ(SeriesBase("/out/shot.jpg"), "/out/shot");
  EXPECT_EQ(SeriesBase("/out/shot..jpg"), "/out/shot");  // not "shot."
  EXPECT_EQ(SeriesBase("/out/shot"), "/out/shot");
  // A backslash path splits like a slash path, so both separators mark the folder.
  EXPECT_EQ(SeriesBase("D:\\out\\shot.jpg"), "D:\\out\\shot");
  // The digit count follows the project's image count, not the largest index written: 10 images
  // give two digits ("09"), and 1000 images give four ("0999") although 999 fits in three.
  EXPECT_EQ(SeriesFileName("/out/shot", 9, 0, "jpg"), "/out/shot_0.jpg");
  EXPECT_EQ(SeriesFileName("/out/shot", 9, 8, "jpg"), "/out/shot_8.jpg");
  EXPECT_EQ(SeriesFileName("/out/shot", 10, 0, "png"), "/out/shot_00.png");
  EXPECT_EQ(SeriesFileName("/out/shot", 10, 9, "png"), "/out/shot_09.png");
  EXPECT_EQ(SeriesFileName("/out/shot", 100, 7, "bmp"), "/out/shot_007.bmp");
  EXPECT_EQ(SeriesFileName("/out/shot", 1000, 999, "bmp"), "/out/shot_0999.bmp");
}

// A project of `count` captured images, each with a camera and one contour.
void FillProject(CLumoraDoc& doc, int count) {
  // Each image is a 6 by 4 picture, a camera made from i + 1, and one closed contour whose control
  // points sit on the picture's corners.
  for (int i = 0; i < count; ++i) {
    doc.AddCapturedImage(MakeImage(6, 4, i), MakeCamera(i + 1));
    doc.GetSnake(i)->GetSplines().push_back(ClosedContour({{0, 0}, {5, 0}, {5, 3}, {0, 3}}));
  }
}

TEST(ImageExportTest, SeriesNumberingSkipsUncheckedImages) {
  ScratchFolder dir("series12");
  CLumoraDoc doc;
  FillProject(doc, 12);
  ExportRequest request;
  // The prefix ends in ".jpg", but the request's format decides the extension.
  request.prefixPath = dir / "shot.jpg";
  request.format = kBmp;
  request.selection.assign(12, 1);
  // With images 3 and 7 unchecked, ten of twelve are written and numbered 0 to 9 with no gaps.
  // They still get two digits because the project has twelve images.
  request.selection[3] = request.selection[7] = 0;
  ASSERT_TRUE(doc.SaveImageSeries(request));
  std::vector<std::string> files;
  for (auto& entry : fs::directory_iterator(dir.Path()))
    files.push_back(entry.path().filename().string());
  // Sorting gives the generated order: within one number ".bmp" < ".pa" < ".snk", and
  // "shot_00.snk" sorts before "shot_01.bmp".
  std::sort(files.begin(), files.end());
  std::vector<std::string> expected;
  for (int k = 0; k < 10; ++k)
    for (const char* ext : {".bmp", ".pa", ".snk"})
      expected.push_back("shot_0" + std::to_string(k) + ext);
  EXPECT_EQ(files, expected);
  // Export leaves the project's paths alone; image 4 went out as number 3.
  EXPECT_TRUE(doc.GetImagePath(4).IsEmpty());
  CImageFile written;
  // Image 4 comes right after the skipped image 3, so it is the fourth one written and gets number
  // 3.
  ASSERT_TRUE(written.Load(dir / "shot_03.bmp"));
  EXPECT_TRUE(SamePixels(written, *doc.GetImage(4)));
}

TEST(ImageExportTest, DigitsFollowTheProjectSize) {
  for (int count : {9, 10}) {
    ScratchFolder dir("digits" + std::to_string(count));
    CLumoraDoc doc;
    FillProject(doc, count);
    ExportRequest request;
    // The doubled dot checks that the title's trailing dot is dropped before the "_" is added.
    request.prefixPath = dir / "shot..jpg";
    request.format = kBmp;
    request.selection.assign(count, 1);
    ASSERT_TRUE(doc.SaveImageSeries(request));
    const std::string first = count == 9 ? "shot_0.bmp" : "shot_00.bmp";
    const std::string last = count == 9 ? "shot_8.bmp" : "shot_09.bmp";
    EXPECT_TRUE(fs::exists(dir / first)) << count;
    EXPECT_TRUE(fs::exists(dir / last)) << count;
    EXPECT_FALSE(fs::exists(dir / "shot._0.bmp"));
  }
}

TEST(ImageExportTest, NothingSelectedWritesNothing) {
  ScratchFolder dir("none_selected");
  CLumoraDoc doc;
  FillProject(doc, 3);
  FakeShell shell;
  doc.SetShell(&shell);
  RecordingMessageSink messages;
  ExportRequest request;
  request.prefixPath = dir / "s.bmp";
  request.selection = {0, 0, 0};
  // An empty selection is not an error: it returns true, creates no file and shows no message.
  EXPECT_TRUE(doc.SaveImageSeries(request));
  EXPECT_TRUE(fs::is_empty(dir.Path()));
  EXPECT_TRUE(messages.texts.empty());
}

TEST(ImageExportTest, FilesThatCannotBeWrittenAreNamed) {
  ScratchFolder dir("unwritable");
  CLumoraDoc doc;
  FillProject(doc, 2);
  RecordingMessageSink messages;
  ExportRequest request;
  // The sub-folder "missing" is never created, so each file of image 1 fails. Image 0 is
  // unchecked, so image 1 is number 0.
  request.prefixPath = dir / "missing/s.bmp";
  request.format = kBmp;
  request.selection = {0, 1};
  EXPECT_TRUE(doc.SaveImageSeries(request));  // export goes on and reports
  ASSERT_EQ(messages.texts.size(), 1u);
  // All failures of the series arrive in one message, one name per line, with no trailing newline.
  const std::string expected = "The following files could not be written:\n" +
                               (dir / "missing/s_0.pa") + "\n" + (dir / "missing/s_0.snk") + "\n" +
                               (dir / "missing/s_0.bmp");
  EXPECT_EQ(messages.texts[0], expected);
}

TEST(ImageExportTest, CancelStopsAfterTheCurrentImage) {
  ScratchFolder dir("cancel");
  CLumoraDoc doc;
  FillProject(doc, 3);
  FakeShell shell;
  // The fake shell cancels once one image is done. The series returns false, shows one progress
  // caption and leaves the file already written in place.
  shell.cancelAfterImages = 1;
  doc.SetShell(&shell);
  ExportRequest request;
  request.prefixPath = dir / "s.bmp";
  request.format = kBmp;
  request.allImages = true;  // project mode: nothing may be re-pointed
  request.selection.assign(3, 1);
  EXPECT_FALSE(doc.SaveImageSeries(request));
  EXPECT_EQ(shell.captions, std::vector<std::string>{"Saving ..."});
  EXPECT_TRUE(fs::exists(dir / "s_0.bmp"));
  EXPECT_FALSE(fs::exists(dir / "s_1.bmp"));
  // A cancelled project save re-points no image, not even the one already written.
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(doc.GetImagePath(i).IsEmpty());
}

// The progress window keeps the interface alive, so the user may remove an
// image while a series is being written. The series then stops: nothing is
// written from a list that moved under it, and nothing is re-pointed.
TEST(ImageExportTest, ImageListChangingDuringTheSeriesStopsIt) {
  // A progress window whose second PumpMessages call removes the document's first image, as an
  // interface event could during the series.
  class RemovingProgress : public RecordingProgress {
   public:
    explicit RemovingProgress(CLumoraDoc& doc) : RecordingProgress(0), doc_(doc) {}
    void PumpMessages(bool) override {
      if (++pumps_ == 2) doc_.RemoveImage(0);  // after the first image
    }

   private:
    CLumoraDoc& doc_;
    int pumps_ = 0;
  };
  class RemovingShell : public FakeShell {
   public:
    explicit RemovingShell(CLumoraDoc& doc) : doc_(doc) {}
    // Each progress window the document asks for is a removing one, so the series meets the change
    // through the reporter it pumps.
    std::unique_ptr<ProgressReporter> CreateProgress(const std::string&) override {
      return std::make_unique<RemovingProgress>(doc_);
    }

   private:
    CLumoraDoc& doc_;
  };
  ScratchFolder dir("list_changes");
  CLumoraDoc doc;
  FillProject(doc, 3);
  RemovingShell shell(doc);
  doc.SetShell(&shell);
  ExportRequest request;
  request.prefixPath = dir / "s.bmp";
  request.format = kBmp;
  // Project mode with no selection: allImages alone decides which images are written.
  request.allImages = true;
  EXPECT_FALSE(doc.SaveImageSeries(request));
  // Exactly one image was removed, and the two left keep empty paths. Only s_0, written before the
  // removal, exists.
  ASSERT_EQ(doc.GetImageCount(), 2);
  for (int i = 0; i < 2; ++i) EXPECT_TRUE(doc.GetImagePath(i).IsEmpty());
  EXPECT_TRUE(fs::exists(dir / "s_0.bmp"));
  EXPECT_FALSE(fs::exists(dir / "s_1.bmp"));
  EXPECT_FALSE(fs::exists(dir / "s_2.bmp"));
}

TEST(ImageExportTest, ProjectModeRepointsEveryImage) {
  ScratchFolder dir("repoint");
  CLumoraDoc doc;
  FillProject(doc, 2);
  FakeView view(doc);
  ExportRequest request;
  // The prefix says ".png" but the format is BMP, so the names end in ".bmp".
  request.prefixPath = dir / "p.png";
  request.format = kBmp;
  request.allImages = true;
  request.selection = {0, 0};  // ignored in project mode
  ASSERT_TRUE(doc.SaveImageSeries(request));
  for (int i = 0; i < 2; ++i) {
    const std::string name = dir / ("p_" + std::to_string(i) + ".bmp");
    // Both the document's path and the image's own path text name the new file.
    EXPECT_EQ(doc.GetImagePath(i).Text(), name);
    EXPECT_EQ(doc.GetImage(i)->GetPath(), name);
  }
  // The document notifies its view at least once after re-pointing.
  EXPECT_GE(view.updates, 1);
}

TEST(ImageExportTest, ExistingUnconvertedImageIsKeptButCompanionsRewritten) {
  ScratchFolder dir("keep_existing");
  const std::string target = dir / "s_0.bmp";
  // The target holds a non-image file and there is a stale ".snk". With keepExisting and an
  // unconverted picture, the first must stay untouched and the second must be replaced.
  std::ofstream(target, std::ios::binary) << "the user's own file";
  std::ofstream(dir / "s_0.snk", std::ios::binary) << "stale";
  std::unique_ptr<CImageFile> image = MakeImage(6, 4, 1);
  CSnake snake;
  CCameraMatrix camera = MakeCamera(3.0);
  EXPECT_TRUE(WriteImageAndCompanions(target, image.get(), &snake, &camera,
                                      {.format = kBmp, .keepExisting = true}));
  std::ifstream in(target, std::ios::binary);
  EXPECT_EQ(std::string((std::istreambuf_iterator<char>(in)), {}), "the user's own file");
  std::ifstream snk(dir / "s_0.snk", std::ios::binary);
  // The empty snake is written as two zero bytes, replacing "stale".
  EXPECT_EQ(std::string((std::istreambuf_iterator<char>(snk)), {}), std::string(2, '\0'));
  EXPECT_TRUE(fs::exists(dir / "s_0.pa"));
  // In project mode (keepExisting off) the file is replaced, and the image keeps
  // its own path text.
  const std::string former = image->GetPath();
  // Same path, but keepExisting is off and there is no camera. The picture replaces the user's
  // file, and WriteImageAndCompanions leaves the image's path text as it was.
  EXPECT_TRUE(WriteImageAndCompanions(target, image.get(), &snake, nullptr, {.format = kBmp}));
  EXPECT_EQ(image->GetPath(), former);
  CImageFile reread;
  ASSERT_TRUE(reread.Load(target));
  EXPECT_TRUE(SamePixels(reread, *image));
}

TEST(ImageExportTest, SilhouetteTextReplacesTheBinarySnake) {
  ScratchFolder dir("sa");
  std::unique_ptr<CImageFile> image = MakeImage(6, 4, 1);
  CSnake snake;
  snake.GetSplines().push_back(ClosedContour({{1, 1}, {4, 1}, {4, 3}, {1, 3}}));
  // Binary is a converted kind, so keepExisting does not apply; the ".sa" text takes the place of
  // ".snk".
  EXPECT_TRUE(WriteImageAndCompanions(dir / "s_0.bmp", image.get(), &snake, nullptr,
                                      {.format = kBmp,
                                       .imageKind = ImageKind::Binary,
                                       .keepExisting = true,
                                       .silhouettesAsText = true}));
  EXPECT_TRUE(fs::exists(dir / "s_0.sa"));
  EXPECT_FALSE(fs::exists(dir / "s_0.snk"));
  EXPECT_FALSE(fs::exists(dir / "s_0.pa"));  // no camera, no ".pa"
  std::ifstream in(dir / "s_0.sa", std::ios::binary);
  std::string first;
  std::getline(in, first);
  EXPECT_EQ(first, "SnakeCtrlPtFile 1");
}

TEST(ImageExportTest, GreyBinarySilhouettesAndRings) {
  ScratchFolder dir("silhouettes");
  std::unique_ptr<CImageFile> image = MakeImage(32, 24, 4);
  CSnake nested;
  nested.GetSplines().push_back(ClosedContour({{1, 1}, {31, 1}, {31, 23}, {1, 23}}));
  nested.GetSplines().push_back(ClosedContour({{12, 9}, {20, 9}, {20, 15}, {12, 15}}));
  // At the row y = 12 the outer curve spans x = 2.25 .. 29.75 and the inner one
  // x = 12.33 .. 19.67 (B-spline midpoints (P + 23 Q + 23 R + S) / 48).
  struct Probe {
    int x, yTop;
    bool inside;
  };
  // (16, 12) lies in the inner hole and (31, 12) lies right of the outer curve's 29.75. (16, 1)
  // lies above the top edge, whose midpoint with P=(1,23), Q=(1,1), R=(31,1), S=(31,23) is x
  // 768/48 = 16, y 92/48 ≈ 1.92.
  const Probe probes[] = {{8, 12, true},   {16, 12, false}, {0, 0, false},
                          {31, 12, false}, {27, 12, true},  {16, 1, false}};
  for (ColorMode colorMode : {ColorMode::Colored, ColorMode::Grayscale}) {
    const bool grey = colorMode == ColorMode::Grayscale;
    // std::to_string(bool) gives "0" or "1", so the two modes get separate files.
    const std::string name = dir / ("ring" + std::to_string(grey) + ".bmp");
    ASSERT_TRUE(WriteImageAndCompanions(
        name, image.get(), &nested, nullptr,
        {.format = kBmp, .colorMode = colorMode, .imageKind = ImageKind::Binary}));
    CImageFile ring;
    ASSERT_TRUE(ring.Load(name));
    if (grey) {
      EXPECT_EQ(ring.GetBpp(), 8);
    }
    for (const Probe& p : probes) {
      uint8_t r, g, b;
      // Rows are counted from the top, as the contours are. In both modes each channel is 255
      // inside the ring and 0 outside.
      PixelFromTop(ring, p.x, p.yTop, r, g, b);
      const uint8_t v = p.inside ? 255 : 0;
      EXPECT_EQ(r, v) << grey << " " << p.x << "," << p.yTop;
      EXPECT_EQ(g, v);
      EXPECT_EQ(b, v);
      if (grey) {
        // GetPixel counts rows from the bottom, hence height - 1 - yTop; the 8-bit value equals
        // the mask's 0 or 255.
        EXPECT_EQ(ring.GetPixel(p.x, ring.GetHeight() - 1 - p.yTop), v);
      }
    }
  }
  // Without background: inside keeps the picture, outside is black.
  ASSERT_TRUE(WriteImageAndCompanions(dir / "cut.bmp", image.get(), &nested, nullptr,
                                      {.format = kBmp, .imageKind = ImageKind::WithoutBackground}));
  CImageFile cut;
  ASSERT_TRUE(cut.Load(dir / "cut.bmp"));
  uint8_t r, g, b, r0, g0, b0;
  PixelFromTop(cut, 8, 12, r, g, b);
  PixelFromTop(*image, 8, 12, r0, g0, b0);
  // Inside the ring, WithoutBackground keeps the picture's pixel unchanged.
  EXPECT_EQ(std::vector<int>({r, g, b}), std::vector<int>({r0, g0, b0}));
  PixelFromTop(cut, 16, 12, r, g, b);
  EXPECT_EQ(r + g + b, 0);
}

TEST(ImageExportTest, EmptySnakeGivesABlackImage) {
  ScratchFolder dir("empty_snake");
  std::unique_ptr<CImageFile> image = MakeImage(7, 5, 2);
  CSnake empty;
  // With no contour the mask is all zero, so both converted kinds are black everywhere.
  for (ImageKind kind : {ImageKind::WithoutBackground, ImageKind::Binary}) {
    const std::string name = dir / ("k" + std::to_string(static_cast<int>(kind)) + ".bmp");
    ASSERT_TRUE(WriteImageAndCompanions(name, image.get(), &empty, nullptr,
                                        {.format = kBmp, .imageKind = kind}));
    CImageFile black;
    ASSERT_TRUE(black.Load(name));
    for (int y = 0; y < 5; ++y)
      for (int x = 0; x < 7; ++x) {
        // Starting at 1 makes a read that leaves the values untouched fail the zero check.
        uint8_t r = 1, g = 1, b = 1;
        black.GetPixelRGB(x, y, r, g, b);
        EXPECT_EQ(r + g + b, 0);
      }
  }
}

TEST(ImageExportTest, GreyConversionOfTheWholePicture) {
  ScratchFolder dir("grey");
  std::unique_ptr<CImageFile> image = MakeImage(5, 4, 3);
  ASSERT_TRUE(WriteImageAndCompanions(dir / "g.bmp", image.get(), nullptr, nullptr,
                                      {.format = kBmp, .colorMode = ColorMode::Grayscale}));
  CImageFile grey;
  ASSERT_TRUE(grey.Load(dir / "g.bmp"));
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 5; ++x) {
      uint8_t r, g, b;
      image->GetPixelRGB(x, y, r, g, b);
      // The expected grey is 0.587 G + 0.299 R + 0.114 B, rounded by adding 0.5 and truncating: R
      // = G = B = 100 gives 100.5, so 100. The weights sum to 1, so the value stays within 0 to
      // 255.
      const int expected = static_cast<int>(0.587 * g + 0.299 * r + 0.114 * b + 0.5) & 0xFF;
      EXPECT_EQ(grey.GetPixel(x, y), expected) << x << "," << y;
    }
  // A format without a codec cannot take the grey image: reported, not written.
  std::vector<std::string> failed;
  // Only the image path is reported, and no file is left behind.
  EXPECT_FALSE(WriteImageAndCompanions(
      dir / "x.xpm", image.get(), nullptr, nullptr,
      {.format = ImageFormatCode::Xpm, .colorMode = ColorMode::Grayscale}, &failed));
  EXPECT_EQ(failed, std::vector<std::string>{dir / "x.xpm"});
  EXPECT_FALSE(fs::exists(dir / "x.xpm"));
}

// Contours count y from the top of the picture, the image rows from the bottom:
// a contour around the top rows whitens the top of the binary picture only.
TEST(ImageExportTest, SilhouettesKeepTheirPlaceOnThePicture) {
  ScratchFolder dir("orientation");
  std::unique_ptr<CImageFile> image = MakeImage(20, 16, 1);
  CSnake snake;
  // Control points far outside make the curve cover x 0..19 and y 0..3 whole.
  snake.GetSplines().push_back(ClosedContour({{-40, -20}, {60, -20}, {60, 5.5}, {-40, 5.5}}));
  ASSERT_TRUE(WriteImageAndCompanions(
      dir / "top.bmp", image.get(), &snake, nullptr,
      {.format = kBmp, .colorMode = ColorMode::Grayscale, .imageKind = ImageKind::Binary}));
  CImageFile top;
  ASSERT_TRUE(top.Load(dir / "top.bmp"));
  for (int yTop : {0, 3, 6, 15}) {
    uint8_t r, g, b;
    PixelFromTop(top, 10, yTop, r, g, b);
    // An upside-down mask would whiten rows 12 to 15 instead, failing both at row 0 and at row 15.
    EXPECT_EQ(r, yTop <= 3 ? 255 : 0) << yTop;
  }
}

// A colour export cut out by the contours must stay a colour picture in every
// format: a PNG of it is of colour type 2 (RGB) and keeps the inside pixels.
TEST(ImageExportTest, ColourCutOutsStayColourInPng) {
  ScratchFolder dir("png_colour");
  std::unique_ptr<CImageFile> image = MakeImage(8, 6, 3);
  CSnake snake;
  // Control points outside the 8 by 6 picture put pixel (3, 2) inside the contour.
  snake.GetSplines().push_back(ClosedContour({{-4, -4}, {12, -4}, {12, 10}, {-4, 10}}));
  for (ImageKind kind : {ImageKind::WithoutBackground, ImageKind::Binary}) {
    const std::string name = dir / ("c" + std::to_string(static_cast<int>(kind)) + ".png");
    ASSERT_TRUE(WriteImageAndCompanions(name, image.get(), &snake, nullptr,
                                        {.format = ImageFormatCode::Png, .imageKind = kind}));
    const std::string bytes = test::ReadFile(name);
    ASSERT_GT(bytes.size(), 26u);
    // In the PNG layout an 8-byte signature and a 4-byte chunk length come first, so "IHDR" is at
    // offset 12. Width and height take bytes 16 to 23, so bit depth is byte 24 and colour type is
    // byte 25.
    EXPECT_EQ(bytes.substr(12, 4), "IHDR");
    EXPECT_EQ(static_cast<int>(bytes[24]), 8) << name;  // bit depth
    EXPECT_EQ(static_cast<int>(bytes[25]), 2) << name;  // colour type: RGB
    CImageFile back;
    ASSERT_TRUE(back.Load(name));
    uint8_t r, g, b, r0, g0, b0;
    back.GetPixelRGB(3, 2, r, g, b);
    image->GetPixelRGB(3, 2, r0, g0, b0);
    // Binary makes the inside white; WithoutBackground keeps the original pixel.
    if (kind == ImageKind::Binary) r0 = g0 = b0 = 255;
    EXPECT_EQ(std::vector<int>({r, g, b}), std::vector<int>({r0, g0, b0})) << name;
  }
}

// The PNM writer picks P5 or P6 from the name it is given: a grey series saved
// as ".pgm" is a P5 file of the grey values, and a 24-bit picture cannot be one.
TEST(ImageExportTest, GreyPgmSeriesAreP5) {
  ScratchFolder dir("pgm");
  std::unique_ptr<CImageFile> image = MakeImage(3, 2, 5);
  const std::string name = dir / "g_0.pgm";
  ASSERT_TRUE(
      WriteImageAndCompanions(name, image.get(), nullptr, nullptr,
                              {.format = ImageFormatCode::Pnm, .colorMode = ColorMode::Grayscale}));
  // The P5 header gives width 3, height 2 and maximum 255, followed by one grey byte per pixel.
  std::string expected = "P5\n3 2\n255\n";
  // GetPixelRGB rows count from the bottom, so y = 1 is the file's first row.
  for (int y = 1; y >= 0; --y)  // rows from the top
    for (int x = 0; x < 3; ++x) {
      uint8_t r, g, b;
      image->GetPixelRGB(x, y, r, g, b);
      expected += static_cast<char>(static_cast<int>(0.587 * g + 0.299 * r + 0.114 * b + 0.5));
    }
  EXPECT_EQ(test::ReadFile(name), expected);

  RecordingMessageSink messages;
  std::vector<std::string> failed;
  // The default colour mode keeps the picture at 24 bits, which a ".pgm" name refuses. The PNM
  // writer's message is shown and no file is left.
  EXPECT_FALSE(WriteImageAndCompanions(dir / "c_0.pgm", image.get(), nullptr, nullptr,
                                       {.format = ImageFormatCode::Pnm}, &failed));
  EXPECT_EQ(failed, std::vector<std::string>{dir / "c_0.pgm"});
  EXPECT_EQ(messages.texts, std::vector<std::string>{"PGM Images must be 8 bit or less"});
  EXPECT_FALSE(fs::exists(dir / "c_0.pgm"));
}

// A picture that cannot be written (a folder in its place, a depth its format
// does not take) gets no new companions; the old ones stay as they were.
TEST(ImageExportTest, CompanionsOnlyAfterTheImage) {
  ScratchFolder dir("image_first");
  std::unique_ptr<CImageFile> image = MakeImage(6, 4, 1);
  CSnake snake;
  CCameraMatrix camera = MakeCamera(3.0);
  // A directory at the image's path makes the image write fail, and it must still be there
  // afterwards.
  fs::create_directories(dir.Path() / "f_0.bmp");
  std::vector<std::string> failed;
  EXPECT_FALSE(WriteImageAndCompanions(dir / "f_0.bmp", image.get(), &snake, &camera,
                                       {.format = kBmp}, &failed));
  EXPECT_EQ(failed, std::vector<std::string>{dir / "f_0.bmp"});
  EXPECT_TRUE(fs::is_directory(dir.Path() / "f_0.bmp"));

  std::ofstream(dir / "g_0.snk", std::ios::binary) << "old contours";
  RecordingMessageSink messages;
  failed.clear();
  // A 24-bit picture saved as ".pgm" fails too, so the old ".snk" must keep its content.
  EXPECT_FALSE(WriteImageAndCompanions(dir / "g_0.pgm", image.get(), &snake, &camera,
                                       {.format = ImageFormatCode::Pnm}, &failed));
  EXPECT_EQ(failed, std::vector<std::string>{dir / "g_0.pgm"});
  EXPECT_EQ(test::ReadFile(dir / "g_0.snk"), "old contours");
  // Nothing else: no companion of either, no temporary.
  int files = 0;
  for (const fs::directory_entry& e : fs::directory_iterator(dir.Path())) {
    EXPECT_TRUE(e.path().filename() == "f_0.bmp" || e.path().filename() == "g_0.snk") << e.path();
    ++files;
  }
  EXPECT_EQ(files, 2);
  // Written, the image brings both.
  EXPECT_TRUE(
      WriteImageAndCompanions(dir / "h_0.bmp", image.get(), &snake, &camera, {.format = kBmp}));
  EXPECT_TRUE(fs::exists(dir.Path() / "h_0.pa"));
  EXPECT_TRUE(fs::exists(dir.Path() / "h_0.snk"));
}

// The mask of sampled contours against a point-in-polygon test of every cell
// on the same samples, taken here independently of the export code.
TEST(ImageExportTest, MaskAgreesWithPointInPolygon) {
  // A fixed seed makes the 40 trials the same on every run.
  std::mt19937 rng(99);
  // Control points reach beyond the 40 by 30 grid on every side, so contours are clipped by the
  // mask's edges.
  std::uniform_real_distribution<double> xs(-8.0, 48.0), ys(-8.0, 38.0);
  std::uniform_int_distribution<int> counts(4, 12);
  const int w = 40, h = 30;
  for (int trial = 0; trial < 40; ++trial) {
    CSnake snake;
    std::vector<std::vector<std::pair<long, long>>> polys;
    // One to three contours per snake, so overlapping polygons exercise the odd-count rule.
    for (int c = 0; c < 1 + trial % 3; ++c) {
      auto contour = std::make_unique<CBSpline>(trial % 4 != 0 ? 1 : 0);
      for (int i = counts(rng); i > 0; --i) contour->AddCtrlPt(xs(rng), ys(rng));
      std::vector<std::pair<long, long>> poly;
      const int segments = contour->GetSegmentCount();
      double u = 0.0;
      // This is the same sampling as ContourPolygon: u grows by adding 0.1, segment s is its
      // integer part, u - s is the position within that segment, and std::lround rounds half away
      // from zero.
      for (int step = 0; u < segments; ++step, u += 0.1) {
        double x, y;
        const int s = static_cast<int>(u);
        ASSERT_TRUE(contour->PointAt(s, u - s, x, y));
        poly.push_back({std::lround(x), std::lround(y)});
      }
      polys.push_back(poly);
      snake.GetSplines().push_back(std::move(contour));
    }
    CByteMatrix mask;
    BuildSilhouetteMask(&snake, mask, w, h);
    ASSERT_EQ(mask.rows, h);
    ASSERT_EQ(mask.cols, w);
    for (int r = 0; r < h; ++r)
      for (int c = 0; c < w; ++c) {
        bool inside = false;
        for (const auto& poly : polys) {
          // A crossing-number test over each edge (j, i), with j starting at the last point so the
          // closing edge is included. Toggling one flag across all polygons yields the parity of
          // the polygons containing the cell.
          for (size_t i = 0, j = poly.size() - 1; i < poly.size(); j = i++) {
            auto [xi, yi] = poly[i];
            auto [xj, yj] = poly[j];
            // Edges whose ends lie on the same side of row r are skipped; an end exactly on the
            // row counts as not above it, since yi > r is false.
            if ((yi > r) == (yj > r)) continue;
            // Does the edge cross the row strictly right of column c?
            const double cross = xi + double(r - yi) * double(xj - xi) / double(yj - yi);
            // The edge's x at row r counts only when it is strictly right of column c; the 1e-9
            // keeps a crossing at c itself out.
            if (cross > c + 1e-9) inside = !inside;
          }
        }
        // Mask cells are row-major, with row r counted from the top.
        ASSERT_EQ(mask.data[r * w + c], inside ? 1 : 0) << trial << ": " << r << "," << c;
      }
  }
  CByteMatrix none;
  // A null snake still sizes the mask and leaves every cell 0.
  BuildSilhouetteMask(nullptr, none, 3, 2);
  EXPECT_EQ(none.rows, 2);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(none.data[i], 0);
}

}  // namespace

}  // namespace lumora
