// The camera view's painter and touch editor on a view of its own (no
// camera SDK, a 1920 x 1080 screen, the offscreen platform):
//   BM_PaintView      one paint of the full-screen view (rendered into an
//                     image of the screen's size), working image 1920 x 1080
//                     or 2592 x 1944, grey or colour, with 0 or 50 ROIs that
//                     each cover the whole image:
//                     source 0: the running screen after a result (verdict,
//                               outlines and labels), a new frame each paint
//                               (the frame is converted);
//                     source 1: the template source of the area page with an
//                               ignore bitmap of 1 % ignored points (the kept
//                               picture; the marks inside the ROIs are
//                               converted back and written again).
//   BM_EditCopy       the copy of a live ROI block (10 rectangles and 2
//                     polygons of 100 points in use) into a fresh edit block
//                     as opening the area page makes it: copy 0 a plain
//                     assignment, copy 1 CopyRoiBlock (only differing pages
//                     written); rss_MB is what the copy added to the
//                     resident memory.
//   BM_PolygonDrag    one move event while the selected polygon of 8095
//                     points around the whole image is dragged (its points
//                     moved and checked against the screen border, its
//                     image rectangle and mask rebuilt; the repaint it asks
//                     for is not included).
// Run: build/benchmarks/cameras/bench_viewpaint

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <QSqlDatabase>

#include <glog/logging.h>

#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <memory>

#include "cameras/camerasdk.h"
#include "cameras/cameraviewhost.h"
#include "cameras/cammerwidget.h"
#include "core/globals.h"
#include "core/lanstr.h"
#include "core/windowstates.h"
#include "core/wizardpara.h"
#include "detection/cammersingleton.h"
#include "detection/roiblockmemory.h"
#include "detection/roitypes.h"
#include "tests/cameras/camerafixture.h"

namespace {

constexpr int kScreenW = 1920;
constexpr int kScreenH = 1080;

// The window side of one full-screen view, as the main window keeps it.
class BenchHost : public CameraViewHost {
 public:
  QWidget* ViewParent() override { return &parent; }
  bool* CameraOpenFlag(int) override { return &open; }
  std::atomic<bool>* CameraDisconnectedFlag() override { return &disconnected; }
  bool IsSafetyDoorShot() const override { return false; }
  int& ResultImageState(int, int) override { return imageState; }
  int EditDetection() const override { return 0; }
  void RestartDrawHint(int) override {}
  IndexButton* SidePanel() override { return nullptr; }
  int ScreenState() const override { return screen; }
  int ShownCamera() const override { return 0; }
  void ShowCameraFullScreen(int) override {}
  int& DrawToolChoice() override { return tool; }
  bool& DrawHandChoice() override { return hand; }
  bool& CopyAreaChoice() override { return copy; }
  int RunStateNow() const override { return RunState::Detecting; }
  int CurrentDetection() const override { return 0; }
  bool NewUserModeOn() const override { return false; }
  ViewScales Scales() const override {
    return ViewScales{float(kScreenW) / float(gImageW), float(kScreenH) / float(gImageH), 1.0f,
                      1.0f};
  }
  float DelayLeft() const override { return 0.0f; }
  int FramesPerSecond(int) const override { return 10; }
  DrawROIWidget* AreaPage() override { return nullptr; }
  CammerWidget* CameraView(int) override { return nullptr; }
  void SetEditDetection(int) override {}
  void SetScreenState(int state) override { screen = state; }
  QWidget* IoStatusBar() override { return nullptr; }

  QWidget parent;
  bool open = false;
  std::atomic<bool> disconnected{false};
  int imageState = 0;
  int screen = DisplayState::Result;
  int tool = DrawTool::None;
  bool hand = false;
  bool copy = false;
};

// A complete view of camera 0 at width x height on the 1920 x 1080 screen,
// in the fixture's working directory with PARAM.db open as "dbIn".
struct ViewRig {
  ViewRig(int width, int height, bool colour) {
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("dbIn"));
    db.setDatabaseName(fixture.wd.filePath(QStringLiteral("PARAM.db")));
    db.open();
    gTempNum = 1;
    gDNum = 2;
    gShowW = kScreenW;
    gShowH = kScreenH;
    gisColor = colour ? 1 : 0;
    fixture.useSdk(static_cast<int>(CameraSdk::None), 1, width, height);
    gShowAW = float(gShowW) / float(gImageW);
    gShowAH = float(gShowH) / float(gImageH);
    for (int& on : gpWPara->detectEnabled) on = 0;  // nothing to train at construction
    host.parent.setGeometry(0, 0, kScreenW, kScreenH);
    view = std::make_unique<CammerWidget>(&host, 0);
    numCamera = 1;
    view->setGeometry(0, 0, kScreenW, kScreenH);
    for (int i = 0; i < gColorLen; ++i) view->pViewFrame[i] = uchar((i * 7) & 255);
  }
  ~ViewRig() {
    view.reset();
    QSqlDatabase::database(QStringLiteral("dbIn"), false).close();
    QSqlDatabase::removeDatabase(QStringLiteral("dbIn"));
  }
  bool ok() const { return view && view->isComplete(); }

  // n rectangles over the whole image in the live and the edit block.
  void WholeImageRois(int n) {
    for (CammerSingleton* block : {view->pLiveData, view->pEditData}) {
      block->roiCount[0] = n;
      for (int r = 0; r < n; ++r) {
        block->kind[0][r] = RoiKind::Rect;
        block->func[0][r] = r % 2 ? RoiFunction::Defect : RoiFunction::Spot;
        block->rect[0][r].SetCornerRect(QRect(0, 0, gImageW, gImageH));
        block->rect[0][r].setImageRect();
        view->isRoiOK[0][r] = r % 3 != 0;
      }
    }
  }

  CameraFixture fixture;
  BenchHost host;
  std::unique_ptr<CammerWidget> view;
};

int HeightOf(int width) { return width == 1920 ? 1080 : 1944; }

void BM_PaintView(benchmark::State& state) {
  const int width = int(state.range(0));
  const bool colour = state.range(1) != 0;
  const int rois = int(state.range(2));
  const bool onTemplate = state.range(3) != 0;
  ViewRig rig(width, HeightOf(width), colour);
  if (!rig.ok()) {
    state.SkipWithError("the view is not complete");
    return;
  }
  rig.WholeImageRois(rois);
  CammerWidget& view = *rig.view;
  view.isCamOK = false;
  if (onTemplate) {
    gSource = PictureSource::Template;
    rig.host.screen = DisplayState::AreaEdit;
    uchar* ignore = view.IgnoreBitmap(0);
    for (int i = 0; i < gImageLen; i += 100) ignore[i] = 255;
  } else {
    gSource = PictureSource::None;
    rig.host.screen = DisplayState::Result;
  }
  QImage target(kScreenW, kScreenH, QImage::Format_RGB32);
  for (auto _ : state) {
    if (!onTemplate) view.ViewFrameChanged();  // a new frame per paint
    view.render(&target);
    benchmark::DoNotOptimize(target.constBits());
  }
  gSource = PictureSource::None;
  state.SetLabel(std::to_string(width) + "x" + std::to_string(HeightOf(width)) +
                 (colour ? " colour, " : " grey, ") + std::to_string(rois) + " ROIs, " +
                 (onTemplate ? "template source" : "result, new frame"));
}

// Resident memory of the process in bytes (/proc/self/statm).
double ResidentBytes() {
  long pages = 0, resident = 0;
  if (FILE* f = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
    std::fclose(f);
  }
  return double(resident) * double(sysconf(_SC_PAGESIZE));
}

void BM_EditCopy(benchmark::State& state) {
  const bool pageCopy = state.range(0) != 0;
  const RoiBlockPtr live = NewRoiBlock(0);
  if (!live) {
    state.SkipWithError("no memory for the block");
    return;
  }
  live->roiCount[0] = 12;
  for (int r = 0; r < 10; ++r) {
    live->kind[0][r] = RoiKind::Rect;
    live->rect[0][r].SetCornerRect(QRect(10 * r, 10, 50, 50));
  }
  for (int r = 10; r < 12; ++r) {
    live->kind[0][r] = RoiKind::Polygon;
    live->poly[0][r].count = 100;
    for (int i = 0; i < 100; ++i) live->poly[0][r].pts[i] = ShapePoint{i, 2 * i};
  }
  double grown = 0;
  for (auto _ : state) {
    state.PauseTiming();
    RoiBlockPtr edit = NewRoiBlock(0);
    const double before = ResidentBytes();
    state.ResumeTiming();
    if (pageCopy) CopyRoiBlock(*edit, *live);
    else *edit = *live;
    state.PauseTiming();
    grown += ResidentBytes() - before;
    edit.reset();
    state.ResumeTiming();
  }
  state.counters["rss_MB"] = grown / double(state.iterations()) / 1e6;
  state.SetLabel(pageCopy ? "CopyRoiBlock" : "plain assignment");
}

void BM_PolygonDrag(benchmark::State& state) {
  ViewRig rig(1920, 1080, false);
  if (!rig.ok()) {
    state.SkipWithError("the view is not complete");
    return;
  }
  CammerWidget& view = *rig.view;
  CammerSingleton& edit = *view.pEditData;
  // 8095 points around the image, 20 pixels inside its edges.
  RePolygon& poly = edit.poly[0][0];
  const int n = kMaxPolygonPoints - 1;
  const int l = 20, t = 20, r = gImageW - 21, b = gImageH - 21;
  const int perimeter = 2 * ((r - l) + (b - t));
  for (int i = 0; i < n; ++i) {
    int s = int(qint64(i) * perimeter / n);
    ShapePoint p{};
    if (s < r - l) p = ShapePoint{l + s, t};
    else if ((s -= r - l) < b - t) p = ShapePoint{r, t + s};
    else if ((s -= b - t) < r - l) p = ShapePoint{r - s, b};
    else p = ShapePoint{l, b - (s - (r - l))};
    poly.pts[i] = p;
  }
  poly.count = n;
  poly.setImageRect();
  edit.kind[0][0] = RoiKind::Polygon;
  edit.roiCount[0] = 1;
  poly.SetSelected(true);
  view.editMask[0][0] = poly.UpdateMask();
  gSource = PictureSource::Template;
  rig.host.screen = DisplayState::AreaEdit;
  const QPointF centre(kScreenW / 2, kScreenH / 2);
  QMouseEvent down(QEvent::MouseButtonPress, centre, centre, Qt::LeftButton, Qt::LeftButton,
                   Qt::NoModifier);
  QApplication::sendEvent(&view, &down);
  if (view.mouseAction != MouseAction::Move || !view.isPolyDrag) {
    state.SkipWithError("the polygon was not taken in hand");
    return;
  }
  bool right = true;
  for (auto _ : state) {
    const QPointF at = centre + QPointF(right ? 4 : 0, 0);
    QMouseEvent move(QEvent::MouseMove, at, at, Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&view, &move);
    right = !right;
  }
  const int moved = edit.poly[0][0].pts[0].x - l;
  if (moved != 0 && moved != 4) state.SkipWithError("the polygon did not follow the finger");
  gSource = PictureSource::None;
  state.SetLabel("8095 points, 1920x1080 grey");
}

}  // namespace

BENCHMARK(BM_PaintView)
    ->ArgNames({"width", "colour", "rois", "template"})
    ->ArgsProduct({{1920, 2592}, {0, 1}, {0, 50}, {0, 1}})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EditCopy)->ArgNames({"copy"})->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PolygonDrag)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) {
  FLAGS_minloglevel = 1;  // the views' INFO lines are not wanted here
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  FillLanStr();  // the texts the painter draws
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
