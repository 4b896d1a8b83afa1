#include "project/project_document.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <random>
#include <sstream>

#include "base/archive.h"
#include "base/messages.h"
#include "project/doc_template.h"
#include "project/project_test_util.h"
#include "testing/allocation_limit.h"

namespace lumora {

namespace {

using namespace project_test;

using test::ReadFile;
using test::WriteFile;

// An image file with a camera and a snake of one closed contour beside it.
void WriteImageWithCompanions(const std::string& path, int seed, const CCameraMatrix* camera,
                              int contourPoints) {
  std::unique_ptr<CImageFile> image = MakeImage(6, 4, seed);
  ASSERT_TRUE(image->Save(path, ImageFormatCode::Bmp));
  if (camera) {
    std::ofstream out(CompanionPath(path, ".pa"), std::ios::binary);
    CArchive ar(out);
    CCameraMatrix copy(*camera);
    copy.SerializeText(ar);
  }
  if (contourPoints >= 0) {
    CSnake snake;
    auto contour = std::make_unique<CBSpline>(1);
    for (int i = 0; i < contourPoints; ++i) contour->AddCtrlPt(i + 0.25 * seed, 2.5 * i);
    snake.GetSplines().push_back(std::move(contour));
    std::ofstream out(CompanionPath(path, ".snk"), std::ios::binary);
    CArchive ar(out);
    ASSERT_TRUE(snake.Serialize(ar));
  }
}

TEST(ProjectDocumentTest, LoadsImagesWithTheirCompanions) {
  ScratchFolder dir("companions");
  CCameraMatrix camera = MakeCamera(2.0);
  WriteImageWithCompanions(dir / "a.bmp", 1, &camera, 5);
  WriteImageWithCompanions(dir / "b.bmp", 2, nullptr, -1);  // no companions at all
  WriteImageWithCompanions(dir / "c.bmp", 3, &camera, 7);
  // c's camera file is cut short and its snake file truncated in the middle.
  std::string pa = ReadFile(dir / "c.pa");
  WriteFile(dir / "c.pa", pa.substr(0, pa.size() / 2));
  std::string snk = ReadFile(dir / "c.snk");
  WriteFile(dir / "c.snk", snk.substr(0, snk.size() - 5));

  CLumoraDoc doc;
  EXPECT_TRUE(doc.LoadImageWithCompanions(dir / "a.bmp"));
  EXPECT_TRUE(doc.LoadImageWithCompanions(dir / "b.bmp"));
  EXPECT_TRUE(doc.LoadImageWithCompanions(dir / "c.bmp"));
  EXPECT_FALSE(doc.LoadImageWithCompanions(dir / "missing.bmp"));
  EXPECT_FALSE(doc.LoadImageWithCompanions(dir.Path().string()));  // a folder
  EXPECT_FALSE(doc.LoadImageWithCompanions(dir / "a.pa"));         // not an image
  ASSERT_EQ(doc.GetImageCount(), 3);

  EXPECT_EQ(doc.GetImagePath(0).Text(), dir / "a.bmp");
  ASSERT_NE(doc.GetCamera(0), nullptr);
  for (int i = 0; i < 12; ++i) EXPECT_NEAR(doc.GetCamera(0)->data[i], camera.data[i], 1e-5);
  ASSERT_EQ(doc.GetSnake(0)->GetSplines().size(), 1u);
  EXPECT_EQ(doc.GetSnake(0)->GetSplines()[0]->GetCtrlPtCount(), 5);

  EXPECT_EQ(doc.GetCamera(1), nullptr);
  ASSERT_NE(doc.GetSnake(1), nullptr);
  EXPECT_TRUE(doc.GetSnake(1)->GetSplines().empty());

  EXPECT_EQ(doc.GetCamera(2), nullptr);  // a partly read camera is no camera
  ASSERT_NE(doc.GetSnake(2), nullptr);
  EXPECT_LE(doc.GetSnake(2)->GetSplines().size(), 1u);

  EXPECT_EQ(doc.IndexOfImage(doc.GetImage(2)), 2);
  EXPECT_EQ(doc.IndexOfImage(nullptr), -1);
  EXPECT_EQ(doc.GetImage(3), nullptr);
  EXPECT_TRUE(doc.GetImagePath(-1).IsEmpty());
}

TEST(ProjectDocumentTest, BrokenCompanionsNeverHurtTheImage) {
  ScratchFolder dir("broken_companions");
  CCameraMatrix camera = MakeCamera(1.5);
  WriteImageWithCompanions(dir / "a.bmp", 1, &camera, 9);
  const std::string pa = ReadFile(dir / "a.pa");
  const std::string snk = ReadFile(dir / "a.snk");
  std::mt19937 rng(5);
  // Every cut of both files, then random bit flips: the image always loads, the
  // camera is whole or absent, the contours are at most what the file held.
  for (size_t cut = 0; cut <= std::max(pa.size(), snk.size()) + 40; cut += 3) {
    std::string paText = pa.substr(0, std::min(cut, pa.size()));
    std::string snkBytes = snk.substr(0, std::min(cut, snk.size()));
    if (cut > pa.size() + 20) {
      for (int i = 0; i < 4; ++i) {
        paText[rng() % paText.size()] ^= static_cast<char>(1 << (rng() % 8));
        snkBytes[rng() % snkBytes.size()] ^= static_cast<char>(1 << (rng() % 8));
      }
    }
    WriteFile(dir / "a.pa", paText);
    WriteFile(dir / "a.snk", snkBytes);
    CLumoraDoc doc;
    ASSERT_TRUE(doc.LoadImageWithCompanions(dir / "a.bmp")) << cut;
    if (cut < pa.size() - 1) {
      // Any cut before the third row's line feed loses the camera.
      EXPECT_EQ(doc.GetCamera(0), nullptr) << cut;
    } else if (cut <= pa.size() + 20) {
      EXPECT_NE(doc.GetCamera(0), nullptr) << cut;
    }
    ASSERT_NE(doc.GetSnake(0), nullptr);
    EXPECT_LE(doc.GetSnake(0)->GetSplines().size(), 1u);
  }
  // A camera file from the other system: CR LF line ends, three-digit exponents.
  WriteFile(dir / "a.pa",
            "1.000000e+000 2.500000e+000 0.000000e+000 -4.000000e-001 \r\n"
            "0.000000e+000 1.000000e+000 0.000000e+000 3.000000e+002 \r\n"
            "0.000000e+000 0.000000e+000 1.000000e+000 1.000000e+000 \r\n\r\n");
  CLumoraDoc doc;
  ASSERT_TRUE(doc.LoadImageWithCompanions(dir / "a.bmp"));
  ASSERT_NE(doc.GetCamera(0), nullptr);
  EXPECT_EQ(doc.GetCamera(0)->data[1], 2.5);
  EXPECT_EQ(doc.GetCamera(0)->data[3], -0.4);
  EXPECT_EQ(doc.GetCamera(0)->data[7], 300.0);
}

TEST(ProjectDocumentTest, OpenImagesReportsEachFailure) {
  ScratchFolder dir("open_images");
  WriteImageWithCompanions(dir / "a.bmp", 1, nullptr, -1);
  WriteFile(dir / "broken.bmp", "BM not really");
  CLumoraDoc doc;
  FakeView view(doc);
  RecordingMessageSink messages;
  doc.OnOpenImages({dir / "broken.bmp", dir / "a.bmp", dir / "none.png"});
  EXPECT_EQ(doc.GetImageCount(), 1);
  std::vector<std::string> expected = {"Failed to load the image '" + (dir / "broken.bmp") + "'.",
                                       "Failed to load the image '" + (dir / "none.png") + "'."};
  EXPECT_EQ(messages.texts, expected);
  EXPECT_EQ(view.updates, 1);  // one refresh for the whole batch
}

// An image too large for the memory left is one more image that failed to load:
// the command reports it and goes on, and nothing half-loaded joins the project.
TEST(ProjectDocumentTest, OpenImagesWithoutMemoryReportsTheImage) {
  ScratchFolder dir("open_images_memory");
  ASSERT_TRUE(MakeImage(300, 300, 1)->Save(dir / "big.bmp"));  // 270 KB of pixels
  WriteImageWithCompanions(dir / "small.bmp", 2, nullptr, 5);
  CLumoraDoc doc;
  FakeView view(doc);
  RecordingMessageSink messages;
  test::SetAllocationLimit(100 * 1024);
  doc.OnOpenImages({dir / "big.bmp", dir / "small.bmp"});
  test::SetAllocationLimit(0);
  EXPECT_EQ(messages.texts,
            std::vector<std::string>{"Failed to load the image '" + (dir / "big.bmp") + "'."});
  ASSERT_EQ(doc.GetImageCount(), 1);
  EXPECT_EQ(doc.GetImagePath(0).Text(), dir / "small.bmp");
  EXPECT_EQ(doc.GetSnake(0)->GetSplines().size(), 1u);
  EXPECT_EQ(view.updates, 1);
  doc.OnOpenImages({dir / "big.bmp"});
  EXPECT_EQ(doc.GetImageCount(), 2);
}

TEST(ProjectDocumentTest, CapturedImagesRemovalAndViews) {
  CLumoraDoc doc;
  FakeExplorer explorer;
  doc.SetProjectView(&explorer);
  FakeView other(doc);
  CCameraMatrix camera = MakeCamera(1.0);
  doc.AddCapturedImage(nullptr, camera);  // adds nothing
  EXPECT_EQ(doc.GetImageCount(), 0);
  doc.AddCapturedImage(MakeImage(4, 3, 1), camera);
  doc.AddCapturedImage(MakeImage(4, 3, 2), camera);
  ASSERT_EQ(doc.GetImageCount(), 2);
  EXPECT_TRUE(doc.GetImagePath(0).IsEmpty());
  ASSERT_NE(doc.GetCamera(1), nullptr);
  EXPECT_NE(doc.GetCamera(1), &camera);  // a copy
  EXPECT_EQ(doc.GetCamera(1)->data[5], camera.data[5]);
  EXPECT_TRUE(doc.GetSnake(1)->GetSplines().empty());
  EXPECT_EQ(other.updates, 2);
  EXPECT_EQ(explorer.updates, 2);

  FakeView photo(doc, doc.GetImage(0));
  CImageFile* second = doc.GetImage(1);
  doc.RemoveImage(2);   // one past the end
  doc.RemoveImage(-1);  // before the start
  EXPECT_EQ(doc.GetImageCount(), 2);
  EXPECT_EQ(other.updates, 2);

  doc.RemoveImage(0);
  EXPECT_TRUE(photo.closed);
  EXPECT_FALSE(other.closed);
  ASSERT_EQ(doc.GetImageCount(), 1);
  EXPECT_EQ(doc.GetImage(0), second);  // the rest moved down
  EXPECT_EQ(other.updates, 3);

  doc.OnCloseDocument();
  EXPECT_TRUE(other.closed);  // closing the project closes every view's frame
  EXPECT_TRUE(doc.GetViews().empty());
  EXPECT_TRUE(explorer.detached);
  EXPECT_EQ(explorer.updates, 4);
  EXPECT_EQ(doc.GetProjectView(), nullptr);
  EXPECT_EQ(doc.GetImageCount(), 0);
}

TEST(ProjectDocumentTest, ProjectFileHeaderAndFailures) {
  ScratchFolder dir("project_load");
  WriteImageWithCompanions(dir / "a.bmp", 1, nullptr, 3);
  struct Case {
    const char* text;
    int images;
    std::vector<std::string> messages;
  };
  const Case cases[] = {
      {"Orbatex Project, Version 1.0 \n./a.bmp\n",
       0,
       {"Incompatible Orbatex Project File Version. Read Abort"}},
      {"Orbatex Project, Version 1.0\n", 0, {}},
      {"Orbatex Project, Version 1.0\n./a.bmp\n\n.\\a.bmp\n",
       2,
       {"Some of the images cannot be loaded."}},
      {"Orbatex Project, Version 1.0\n./missing.bmp\n/nowhere/b.bmp\n./a.bmp",
       1,
       {"Some of the images cannot be loaded."}},
      {"\xff\xfe garbage\x01\n./a.bmp\n",
       0,
       {"Incompatible Orbatex Project File Version. Read Abort"}},
  };
  CLumoraDoc doc;
  for (const Case& c : cases) {
    WriteFile(dir / "p.opj", c.text);
    RecordingMessageSink messages;
    doc.AddCapturedImage(MakeImage(2, 2, 1), CCameraMatrix());  // dropped by the load
    doc.SetPathName(dir / "p.opj");
    EXPECT_TRUE(doc.OnOpenDocument(dir / "p.opj"));
    EXPECT_EQ(doc.GetImageCount(), c.images) << c.text;
    EXPECT_EQ(messages.texts, c.messages) << c.text;
    for (int i = 0; i < doc.GetImageCount(); ++i)
      EXPECT_EQ(doc.GetImagePath(i).Text(), dir / "a.bmp");
  }
  RecordingMessageSink messages;
  EXPECT_FALSE(doc.OnOpenDocument(dir / "none.opj"));
  EXPECT_EQ(messages.texts.size(), 1u);
}

TEST(ProjectDocumentTest, SavingLoadedImagesWritesOnlyTheProjectFile) {
  ScratchFolder dir("save_plain");
  fs::create_directories(dir.Path() / "shots");
  WriteImageWithCompanions(dir / "shots/a.bmp", 1, nullptr, 2);
  WriteImageWithCompanions(dir / "b.bmp", 2, nullptr, 2);
  CLumoraDoc doc;
  FakeShell shell;
  doc.SetShell(&shell);
  ASSERT_TRUE(doc.LoadImageWithCompanions(dir / "shots/a.bmp"));
  ASSERT_TRUE(doc.LoadImageWithCompanions(dir / "b.bmp"));
  ASSERT_TRUE(doc.SaveProjectAs(dir / "p.opj", true));
  EXPECT_EQ(shell.asked, 0);
  EXPECT_EQ(ReadFile(dir / "p.opj"), "Orbatex Project, Version 1.0\n./shots/a.bmp\n./b.bmp\n");
  EXPECT_EQ(doc.GetPathName(), dir / "p.opj");
  EXPECT_EQ(doc.GetTitle(), "p.opj");
  // Only the project file was added to the folder.
  int files = 0;
  for (auto& entry : fs::recursive_directory_iterator(dir.Path())) files += entry.is_regular_file();
  EXPECT_EQ(files, 5);  // two images, two .snk, the project

  CLumoraDoc empty;
  ASSERT_TRUE(empty.SaveProjectAs(dir / "empty.opj", true));
  EXPECT_EQ(ReadFile(dir / "empty.opj"), "Orbatex Project, Version 1.0\n");
}

TEST(ProjectDocumentTest, NewImagesNeedTheSeriesDialog) {
  ScratchFolder dir("save_new");
  CLumoraDoc doc;
  doc.AddCapturedImage(MakeImage(4, 3, 1), MakeCamera(1.0));
  WriteFile(dir / "p.opj", "old contents\n");
  // Without a shell nothing can ask for a prefix: nothing is written.
  EXPECT_FALSE(doc.SaveProjectAs(dir / "p.opj", true));
  FakeShell shell;
  shell.cancelDialog = true;
  doc.SetShell(&shell);
  EXPECT_FALSE(doc.SaveProjectAs(dir / "p.opj", true));
  EXPECT_EQ(shell.asked, 1);
  EXPECT_EQ(ReadFile(dir / "p.opj"), "old contents\n");  // untouched
  EXPECT_TRUE(doc.GetImagePath(0).IsEmpty());
  // A series that cannot be written (its folder does not exist) is reported and
  // leaves the project as it was.
  shell.cancelDialog = false;
  shell.prefix = dir / "no/such/folder/s.bmp";
  RecordingMessageSink messages;
  EXPECT_FALSE(doc.SaveProjectAs(dir / "p.opj", true));
  ASSERT_EQ(messages.texts.size(), 1u);
  EXPECT_NE(messages.texts[0].find(dir / "no/such/folder/s_0.bmp"), std::string::npos);
  EXPECT_NE(messages.texts[0].find(dir / "no/such/folder/s_0.pa"), std::string::npos);
  EXPECT_TRUE(doc.GetImagePath(0).IsEmpty());
  EXPECT_EQ(ReadFile(dir / "p.opj"), "old contents\n");
}

// The whole road: captured and loaded images with cameras and contours are saved
// as a project, the folder is moved, and the project opens from its new place.
TEST(ProjectDocumentTest, RoundTripSurvivesMovingTheFolder) {
  ScratchFolder root("round_trip");
  const std::string dir = root / "work";
  const std::string moved = root / "elsewhere";
  fs::create_directories(dir + "/in");
  fs::create_directories(dir + "/shots");
  CCameraMatrix cameraA = MakeCamera(0.5), cameraC = MakeCamera(-7.25);
  WriteImageWithCompanions(dir + "/in/a.bmp", 1, &cameraA, 6);
  WriteImageWithCompanions(dir + "/in/b.bmp", 2, nullptr, 4);

  CMVSDTemplate docTemplate;
  CLumoraDoc* doc = docTemplate.OpenDocumentFile(nullptr, false);
  ASSERT_NE(doc, nullptr);
  FakeShell shell;
  shell.prefix = dir + "/shots/s.bmp";
  shell.format = FormatOfFilterIndex(2);  // BMP
  doc->SetShell(&shell);
  ASSERT_TRUE(doc->LoadImageWithCompanions(dir + "/in/a.bmp"));
  doc->AddCapturedImage(MakeImage(5, 3, 9), cameraC);
  doc->GetSnake(1)->GetSplines().push_back(
      ClosedContour({{1.125, 0.5}, {3.75, 0.25}, {4.0, 2.5}, {0.5, 2.0}}));
  ASSERT_TRUE(doc->LoadImageWithCompanions(dir + "/in/b.bmp"));

  // Keep what must come back.
  std::vector<std::unique_ptr<CImageFile>> originals;
  originals.push_back(MakeImage(6, 4, 1));
  originals.push_back(MakeImage(5, 3, 9));
  originals.push_back(MakeImage(6, 4, 2));

  ASSERT_TRUE(doc->SaveProjectAs(dir + "/p.opj", true));
  EXPECT_EQ(shell.asked, 1);
  std::vector<std::string> lines = {dir + "/in/a.bmp", " (New)", dir + "/in/b.bmp"};
  EXPECT_EQ(shell.askedLines, lines);  // the capture has no name of its own here
  EXPECT_EQ(ReadFile(dir + "/p.opj"),
            "Orbatex Project, Version 1.0\n./shots/s_0.bmp\n./shots/s_1.bmp\n./shots/s_2.bmp\n");
  for (int i = 0; i < 3; ++i) {
    const std::string name = dir + "/shots/s_" + std::to_string(i) + ".bmp";
    EXPECT_EQ(doc->GetImagePath(i).Text(), name);
    EXPECT_TRUE(fs::exists(CompanionPath(name, ".snk")));
  }
  EXPECT_TRUE(fs::exists(dir + "/shots/s_0.pa"));
  EXPECT_TRUE(fs::exists(dir + "/shots/s_1.pa"));
  EXPECT_FALSE(fs::exists(dir + "/shots/s_2.pa"));  // b has no camera

  docTemplate.CloseDocument();
  fs::rename(dir, moved);

  RecordingMessageSink messages;
  doc = docTemplate.OpenDocumentFile((moved + "/p.opj").c_str(), false);
  ASSERT_NE(doc, nullptr);
  EXPECT_FALSE(docTemplate.LastOpenFailed());
  EXPECT_TRUE(messages.texts.empty());
  ASSERT_EQ(doc->GetImageCount(), 3);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(doc->GetImagePath(i).Text(), moved + "/shots/s_" + std::to_string(i) + ".bmp");
    EXPECT_TRUE(SamePixels(*doc->GetImage(i), *originals[i])) << i;
  }
  const CCameraMatrix* cameras[] = {&cameraA, &cameraC, nullptr};
  for (int i = 0; i < 3; ++i) {
    if (!cameras[i]) {
      EXPECT_EQ(doc->GetCamera(i), nullptr);
      continue;
    }
    ASSERT_NE(doc->GetCamera(i), nullptr);
    for (int k = 0; k < 12; ++k)  // "%10.6le": seven significant digits
      EXPECT_NEAR(doc->GetCamera(i)->data[k], cameras[i]->data[k],
                  1e-6 * std::abs(cameras[i]->data[k]) + 1e-300);
  }
  const int contourPoints[] = {6, 4, 4};
  for (int i = 0; i < 3; ++i) {
    const auto& splines = doc->GetSnake(i)->GetSplines();
    ASSERT_EQ(splines.size(), 1u);
    ASSERT_EQ(splines[0]->GetCtrlPtCount(), contourPoints[i]);
    EXPECT_EQ(splines[0]->closed, 1);
  }
  const auto& captured = doc->GetSnake(1)->GetSplines()[0]->ctrlPts;
  EXPECT_EQ(captured[0]->x, 1.125);
  EXPECT_EQ(captured[3]->y, 2.0);
  const auto& loaded = doc->GetSnake(0)->GetSplines()[0]->ctrlPts;
  EXPECT_EQ(loaded[5]->x, 5 + 0.25);
  EXPECT_EQ(loaded[5]->y, 12.5);
}

TEST(ProjectDocumentTest, TemplateKeepsOneDocument) {
  ScratchFolder dir("template");
  WriteImageWithCompanions(dir / "a.bmp", 1, nullptr, -1);
  WriteFile(dir / "p.opj", "Orbatex Project, Version 1.0\n./a.bmp\n");
  WriteFile(dir / "q.opj", "Orbatex Project, Version 1.0\n./a.bmp\n./a.bmp\n");
  CMVSDTemplate docTemplate;
  CLumoraDoc* first = docTemplate.OpenDocumentFile((dir / "p.opj").c_str(), false);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->GetImageCount(), 1);
  CImageFile* old = first->GetImage(0);
  FakeView photo(*first, old);
  CLumoraDoc* second = docTemplate.OpenDocumentFile((dir / "q.opj").c_str(), false);
  EXPECT_EQ(second, first);  // reused
  EXPECT_EQ(second->GetImageCount(), 2);
  EXPECT_TRUE(photo.closed);  // its image went away with the old project
  CLumoraDoc* fresh = docTemplate.OpenDocumentFile(nullptr, false);
  EXPECT_EQ(fresh, first);
  EXPECT_EQ(fresh->GetImageCount(), 0);
  EXPECT_TRUE(fresh->GetPathName().empty());

  // A visible open of a missing file drops a newly created document.
  docTemplate.CloseDocument();
  RecordingMessageSink messages;
  EXPECT_EQ(docTemplate.OpenDocumentFile((dir / "none.opj").c_str(), true), nullptr);
  EXPECT_EQ(docTemplate.GetDocument(), nullptr);
  // An invisible one returns the document anyway.
  EXPECT_NE(docTemplate.OpenDocumentFile((dir / "none.opj").c_str(), false), nullptr);
  EXPECT_TRUE(docTemplate.LastOpenFailed());
}

// A failed open leaves the open project as it was, under its own name: a later
// Save must not write it to the file that could not be opened.
TEST(ProjectDocumentTest, FailedOpenKeepsTheProjectsName) {
  ScratchFolder dir("failed_open");
  WriteImageWithCompanions(dir / "a.bmp", 1, nullptr, -1);
  WriteFile(dir / "p.opj", "Orbatex Project, Version 1.0\n./a.bmp\n");
  CMVSDTemplate docTemplate;
  for (bool visible : {true, false}) {
    CLumoraDoc* doc = docTemplate.OpenDocumentFile((dir / "p.opj").c_str(), visible);
    ASSERT_NE(doc, nullptr);
    RecordingMessageSink messages;
    docTemplate.OpenDocumentFile((dir / "none.opj").c_str(), visible);
    EXPECT_TRUE(docTemplate.LastOpenFailed());
    EXPECT_EQ(messages.texts.size(), 1u);
    ASSERT_EQ(docTemplate.GetDocument(), doc);
    EXPECT_EQ(doc->GetImageCount(), 1) << visible;
    EXPECT_EQ(doc->GetPathName(), dir / "p.opj") << visible;
    EXPECT_EQ(doc->GetTitle(), "p.opj") << visible;
  }
}

// Every change the project file or the scene would lose marks the project as
// modified; opening, creating and saving clear the mark.
TEST(ProjectDocumentTest, ChangesMarkTheProjectModified) {
  ScratchFolder dir("modified");
  WriteImageWithCompanions(dir / "a.bmp", 1, nullptr, -1);
  struct Case {
    const char* change;
    std::function<void(CLumoraDoc&)> apply;
    bool modifies;
  };
  const std::vector<Case> cases = {
      {"capture", [](CLumoraDoc& d) { d.AddCapturedImage(MakeImage(4, 3, 1), MakeCamera(1)); },
       true},
      {"null capture", [](CLumoraDoc& d) { d.AddCapturedImage(nullptr, MakeCamera(1)); }, false},
      {"open images", [&](CLumoraDoc& d) { d.OnOpenImages({dir / "a.bmp"}); }, true},
      {"open no image", [&](CLumoraDoc& d) { d.OnOpenImages({dir / "none.bmp"}); }, false},
      {"remove image", [](CLumoraDoc& d) { d.RemoveImage(0); }, true},
      {"remove nothing", [](CLumoraDoc& d) { d.RemoveImage(5); }, false},
      {"primitive", [](CLumoraDoc& d) { d.OnPrimitive(33001); }, true},
      {"no primitive", [](CLumoraDoc& d) { d.OnPrimitive(33000); }, false},
      {"point cloud", [&](CLumoraDoc& d) { d.OnImportPointCloud(dir / "none.lys"); }, true},
      {"contour edited in a view", [](CLumoraDoc& d) { d.SetModifiedFlag(true); }, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.change);
    RecordingMessageSink messages;
    CLumoraDoc doc;
    ASSERT_TRUE(doc.LoadImageWithCompanions(dir / "a.bmp"));
    ASSERT_TRUE(doc.SaveProjectAs(dir / "p.opj", true));
    EXPECT_FALSE(doc.IsModified());
    c.apply(doc);
    EXPECT_EQ(doc.IsModified(), c.modifies);
  }

  CLumoraDoc doc;
  doc.OnPrimitive(33002);
  ASSERT_TRUE(doc.IsModified());
  ASSERT_TRUE(doc.SaveProjectAs(dir / "q.opj", true));
  EXPECT_FALSE(doc.IsModified());
  doc.OnPrimitive(33002);
  ASSERT_TRUE(doc.OnOpenDocument(dir / "p.opj"));
  EXPECT_FALSE(doc.IsModified());
  doc.OnPrimitive(33002);
  ASSERT_TRUE(doc.OnNewDocument());
  EXPECT_FALSE(doc.IsModified());

  // A capture saved through the series is re-pointed; a save that cannot write the
  // project file leaves the mark, since the file on disk still names the old paths.
  FakeShell shell;
  shell.prefix = dir / "shot.bmp";
  doc.SetShell(&shell);
  doc.AddCapturedImage(MakeImage(4, 3, 2), MakeCamera(1));
  RecordingMessageSink messages;
  EXPECT_FALSE(doc.SaveProjectAs(dir / "no/such/folder/r.opj", true));
  EXPECT_FALSE(doc.GetImagePath(0).IsEmpty());
  EXPECT_TRUE(doc.IsModified());
}

// A copy saved under another name (replace off) lists the images relative to
// the copy's own folder, so that the copy opens; the document keeps its name.
TEST(ProjectDocumentTest, SavedCopyStoresPathsForItsOwnFolder) {
  ScratchFolder dir("save_copy");
  fs::create_directories(dir.Path() / "sub");
  WriteImageWithCompanions(dir / "sub/a.bmp", 1, nullptr, -1);
  CLumoraDoc doc;
  ASSERT_TRUE(doc.LoadImageWithCompanions(dir / "sub/a.bmp"));
  ASSERT_TRUE(doc.SaveProjectAs(dir / "p.opj", true));
  ASSERT_TRUE(doc.SaveProjectAs(dir / "sub/q.opj", false));
  EXPECT_EQ(ReadFile(dir / "sub/q.opj"), "Orbatex Project, Version 1.0\n./a.bmp\n");
  EXPECT_EQ(ReadFile(dir / "p.opj"), "Orbatex Project, Version 1.0\n./sub/a.bmp\n");
  EXPECT_EQ(doc.GetPathName(), dir / "p.opj");
}

}  // namespace

}  // namespace lumora
