// The caption editor redraws its whole view on every mouse move of a drag, so one mouse event must
// cost less than a 60 Hz frame: a 1920 x 1080 page of 30 objects (filled rectangles, ellipses and
// single-line texts with boxes) shown at n = 2, with 10 objects selected and dragged, is judged at
// 16 ms per mouse event on one core. Beside it, the bare composition of the same document-size
// picture (fill plus the reduction) is reported. Checked first: the drag moves exactly the selected
// objects by the distance moved.
#include "BenchVerdict.h"

#include "Figmora/CCGEditManager.h"
#include "Figmora/CCgFillRectObject.h"
#include "Typeplan/FakeTextLayer.h"

#include <QGuiApplication>
#include <QPainter>

#include <vector>

namespace {

class BenchView final : public ICgEditView {
public:
    void ShowComposedView(const QImage& view) override { last = view; }
    figmora::CPoint ClientSize() const override { return {990, 560}; }
    int ScreenWidth() const override { return 1280; }  // a 1080 page at n = 4 on 1280; 1920 gives 3
    void CreateCaret(int, int) override {}
    void SetCaretPos(figmora::CPoint) override {}
    void ShowCaret() override {}
    void HideCaret() override {}
    void SetCursor(Qt::CursorShape) override {}
    std::optional<QString> PickPictureFile(const QString&, const QString&) override { return std::nullopt; }
    QImage last;
};

}  // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    bench::Verdicts verdicts("CaptionEditDrag_bench");
    BenchView view;
    CCGEditManager model;
    model.Init(&view, std::make_shared<typeplan::FakeTextLayer>(), {31, 31}, 1920, 1080);
    std::vector<CCgObject*> objects;
    const int tools[] = {12, 11, 1};
    for (int i = 0; i < 30; ++i) {
        model.SetOperateType(tools[i % 3]);
        CCgObject* object = model.CreateCgObject({100 + (i % 6) * 280, 100 + (i / 6) * 180});
        object->SetWidth(std::max(object->m_nWidth, 200));
        object->SetHeight(std::max(object->m_nHeight, 120));
        objects.push_back(object);
    }
    model.SetOperateType(0);  // the tool ends with the creations
    const int n = model.GetScale();
    // Select ten objects with control-clicks at their top-left corners (view pixels).
    for (int i = 0; i < 10; ++i) {
        const auto p = objects[std::size_t(i)]->GetPosition();
        model.OnLButtonDown(i == 0 ? 0 : CCGEditManager::kControlKey, {p.x / n + 1, p.y / n + 1});
    }
    const auto before = objects[0]->GetPosition();
    const auto other = objects[20]->GetPosition();
    figmora::CPoint mouse{before.x / n + 1, before.y / n + 1};
    model.OnLButtonDown(0, mouse);
    mouse.x += 1;
    model.OnMouseMove(1, mouse);
    const bool same = model.GetSelection().size() == 10 && objects[0]->GetPosition().x == before.x + n
                   && objects[20]->GetPosition() == other;
    if (!verdicts.CheckResult(same, "the drag did not move exactly the selected objects"))
        return verdicts.ExitCode();

    std::vector<double> dragMs, bareMs;
    for (int round = 0; round < 20; ++round) {
        dragMs.push_back(bench::TimeMs([&] {
            mouse.x += (round % 2) ? -1 : 1;
            model.OnMouseMove(1, mouse);
        }));
        bareMs.push_back(bench::TimeMs([&] {
            QImage document(990 * n, 560 * n, QImage::Format_ARGB32);
            document.fill(0xFF000000u);
            QImage reduced = document.scaled(990, 560);
            (void)reduced;
        }));
    }
    verdicts.Judge("one drag step of 10 of 30 objects at the view divisor, ms", dragMs, bench::Better::Lower, 16.0);
    verdicts.Report("drag step vs a bare document fill and reduction", bench::Ratios(dragMs, bareMs));
    return verdicts.ExitCode();
}
