// A drag in the caption editor's edit view must follow the hand: every mouse event of a drag goes
// from the view window through the page editor model and back to the window's paint, which must
// cost less than a 60 Hz frame. A 1920 x 1080 page of 30 objects (filled rectangles, ellipses and
// single-line texts measured with the render service's text layer) is shown at view divisor 3 on a
// 1920-wide screen, offscreen; 10 objects are selected and dragged. Judged: one mouse event, from
// the event to the painted window, at 16 ms on one core. Beside it, in the same rounds, the
// model-only step CaptionEditDrag_bench times (the same page through the model alone). Checked
// first: the drag moves exactly the selected objects, and the window shows what the model composed.
#include "BenchVerdict.h"

#include "Drawdeck/GlyEditWndView.h"
#include "Figmora/CCgObject.h"
#include "Typeplan/QtTextLayer.h"

#include <QApplication>
#include <QFile>
#include <QMouseEvent>
#include <QTemporaryDir>

#include <vector>

namespace {

class BenchHost final : public drawdeck::IDrawdeckHost {
public:
    long SendMsg(int, long) override { return 0; }
    QString LoadText(unsigned int) const override { return QStringLiteral("text"); }
    long MessageBox(const QString&, const QString&) override { return 1; }
    QString CgFilesPath() const override { return {}; }
    QString CompanyLine() const override { return {}; }
    unsigned int Language() const override { return 3; }
    void PageSize(int& width, int& height) const override
    {
        width = 1920;
        height = 1080;
    }
    int UseGdiMode() const override { return 0; }
    void FocusFrame() override {}
    void RequestOpen(const QString&) override {}
    bool RequestInsertImage(const QString&, int, int) override { return true; }
};

class NoDialogs final : public drawdeck::IDrawdeckDialogs {
public:
    std::optional<QString> AskOpenPath(const QString&) override { return std::nullopt; }
    std::optional<QString> AskSavePath(const QString&) override { return std::nullopt; }
    std::optional<QString> AskPicturePath(const QString&, const QString&) override { return std::nullopt; }
    drawdeck::SaveAnswer AskSave(const QString&, const QString&, bool) override { return drawdeck::SaveAnswer::No; }
};

// The model alone, as CaptionEditDrag_bench drives it: the view keeps a pointer to the picture.
class ModelOnlyView final : public ICgEditView {
public:
    void ShowComposedView(const QImage& view) override { last = &view; }
    figmora::CPoint ClientSize() const override { return {width, height}; }
    int ScreenWidth() const override { return 1920; }
    void CreateCaret(int, int) override {}
    void SetCaretPos(figmora::CPoint) override {}
    void ShowCaret() override {}
    void HideCaret() override {}
    void SetCursor(Qt::CursorShape) override {}
    std::optional<QString> PickPictureFile(const QString&, const QString&) override { return std::nullopt; }
    const QImage* last = nullptr;
    int width = 0, height = 0;
};

std::vector<CCgObject*> Populate(CCGEditManager& model)
{
    std::vector<CCgObject*> objects;
    const int tools[] = {12, 11, 1};
    for (int i = 0; i < 30; ++i) {
        model.SetOperateType(tools[i % 3]);
        CCgObject* object = model.CreateCgObject({200 + (i % 6) * 280, 200 + (i / 6) * 180});
        object->SetWidth(std::max(object->m_nWidth, 200));
        object->SetHeight(std::max(object->m_nHeight, 120));
        objects.push_back(object);
    }
    model.SetOperateType(0);
    return objects;
}

void SelectTen(CCGEditManager& model, const std::vector<CCgObject*>& objects)
{
    const int n = model.GetScale();
    for (int i = 0; i < 10; ++i) {
        const auto p = objects[std::size_t(i)]->GetPosition();
        model.OnLButtonDown(i == 0 ? 0 : CCGEditManager::kControlKey, {p.x / n + 1, p.y / n + 1});
        model.OnLButtonUp(0, {p.x / n + 1, p.y / n + 1});
    }
}

void Move(QWidget& view, QPoint at)
{
    QMouseEvent event(QEvent::MouseMove, QPointF(at), view.mapToGlobal(QPointF(at)), Qt::NoButton, Qt::LeftButton,
                      Qt::NoModifier);
    QCoreApplication::sendEvent(&view, &event);
}

}  // namespace

int main(int argc, char** argv)
{
    // One 1920 x 1080 offscreen screen: the view divisor follows the screen's width.
    QTemporaryDir dir;
    const QString config = dir.filePath(QStringLiteral("screens.json"));
    {
        QFile f(config);
        if (!f.open(QIODevice::WriteOnly))
            return 1;
        f.write(R"({"screens": [{"name": "bench", "x": 0, "y": 0, "width": 1920, "height": 1080,
                     "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})");
    }
    qputenv("QT_QPA_PLATFORM", QByteArray("offscreen:configfile=") + config.toUtf8());
    QApplication app(argc, argv);
    bench::Verdicts verdicts("DrawdeckDrag_bench");
    const auto layer = std::make_shared<typeplan::QtTextLayer>();

    BenchHost host;
    NoDialogs dialogs;
    drawdeck::GlyEditWndView view(host, dialogs);
    view.resize(1300, 760);
    view.show();
    view.OnInitialUpdate(layer);
    CCGEditManager& model = *view.Model();
    const std::vector<CCgObject*> objects = Populate(model);
    SelectTen(model, objects);

    ModelOnlyView bare;
    bare.width = 1300;
    bare.height = 760;
    CCGEditManager alone;
    alone.Init(&bare, layer, {31, 31}, 1920, 1080);
    const std::vector<CCgObject*> aloneObjects = Populate(alone);
    SelectTen(alone, aloneObjects);

    const int n = model.GetScale();
    if (!verdicts.CheckResult(n == 3, "the view divisor is not 3 on a 1920 screen"))
        return verdicts.ExitCode();
    const auto before = objects[0]->GetPosition();
    const auto other = objects[20]->GetPosition();
    QPoint mouse(before.x / n + 1, before.y / n + 1);
    model.OnLButtonDown(0, {mouse.x(), mouse.y()});
    mouse.rx() += 1;
    Move(view, mouse);
    QCoreApplication::processEvents();
    const bool same = model.GetSelection().size() == 10 && objects[0]->GetPosition().x == before.x + n
                   && objects[20]->GetPosition() == other;
    if (!verdicts.CheckResult(same, "the drag did not move exactly the selected objects"))
        return verdicts.ExitCode();
    const QImage shown = view.grab().toImage().convertToFormat(QImage::Format_ARGB32);
    const QImage& composed = model.ComposedView();
    bool painted = shown.size() == composed.size();
    for (int y = 0; painted && y < composed.height(); y += 7)
        for (int x = 0; painted && x < composed.width(); x += 7)
            painted = (shown.pixel(x, y) | 0xFF000000u) == (composed.pixel(x, y) | 0xFF000000u);
    if (!verdicts.CheckResult(painted, "the window does not show what the model composed"))
        return verdicts.ExitCode();

    const auto aloneFirst = aloneObjects[0]->GetPosition();
    figmora::CPoint aloneMouse{aloneFirst.x / n + 1, aloneFirst.y / n + 1};
    alone.OnLButtonDown(0, aloneMouse);

    std::vector<double> stepMs, modelMs;
    for (int round = 0; round < 40; ++round) {
        const int dx = (round % 2) ? -1 : 1;
        stepMs.push_back(bench::TimeMs([&] {
            mouse.rx() += dx;
            Move(view, mouse);
            QCoreApplication::processEvents();  // the window's paint of what changed
        }));
        modelMs.push_back(bench::TimeMs([&] {
            aloneMouse.x += dx;
            alone.OnMouseMove(1, aloneMouse);
        }));
    }
    verdicts.Judge("one drag mouse event of 10 of 30 objects, event to painted window, ms", stepMs,
                   bench::Better::Lower, 16.0);
    verdicts.Report("the same drag step through the model alone (CaptionEditDrag_bench's side), ms", modelMs);
    verdicts.Report("window step vs model-only step", bench::Ratios(stepMs, modelMs));
    return verdicts.ExitCode();
}
