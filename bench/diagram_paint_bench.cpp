// The Diagram window's paint against the number of pictures its document
// holds, as the program paints it: the main Diagram window of a started
// copy (unseen), some 1,400 x 900 pixels of page shown, 100 small pictures
// (PNG, 40 x 30) in view and the rest of 1,000 to 20,000 off the page
// (below and to the right of it, as a long page holds them). A page of
// 20,000 such pictures once answered a command only every 2.1-5.7 s while
// its pictures decoded (2,000 pictures: 0.25-0.73 s): every paint looked at
// every picture, and every picture decoded repainted the whole page.
//
//   BM_DiagramPaint/N            a paint of the part shown, its pictures
//                                decoded (a scroll, a window brought up)
//   BM_DiagramPaintWhileDecoding/N   the same while the pictures in view
//                                are still on their way (their places drawn)
//   BM_DiagramRepaintOfOnePicture/N  what one picture that comes is drawn
//                                again with: its own place
//
// Aim: each the same whatever the pictures off the page, and far under the
// 100 ms within which the window answers.
#include "diagram/diagram_model.h"
#include "diagram/diagram_records.h"
#include "diagram/ui/diagram_form.h"
#include "runtime/picture_decoder.h"
#include "shell/ui/main_window.h"
#include "shell/ui/startup.h"

#include <QApplication>
#include <QBuffer>
#include <QImage>
#include <QMdiArea>
#include <QMenu>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <clocale>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace kav;

constexpr int kShownWidth = 1200, kShownHeight = 800;
constexpr int kBoxWidth = 40, kBoxHeight = 30;
constexpr int kInView = 100;

// A small picture of its own colour: each picture of the page is another.
std::vector<std::uint8_t> SmallPicture(int k)
{
    QImage image(4, 3, QImage::Format_RGB32);
    image.fill(QColor::fromRgb(static_cast<QRgb>(0xFF000000u | static_cast<unsigned>(k * 2654435761u >> 8))));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return std::vector<std::uint8_t>(bytes.begin(), bytes.end());
}

// The started copy and its main Diagram window, made once.
class Page {
public:
    Page()
    {
        for (const char* name : {"XDG_CONFIG_HOME", "XDG_STATE_HOME", "KAV_RUNTIME_DIR"})
            setenv(name, (folder_.path() + QLatin1Char('/') + QLatin1String(name)).toLocal8Bit().constData(), 1);
        program_ = std::make_unique<KavProgram>();
        if (!program_->Start({"/HIDE"}))
            std::abort();
        TKAV_D* main = program_->MainWindow();
        main->showNormal();
        main->resize(kShownWidth + 200, kShownHeight + 200);
        main->MdiArea->setActiveSubWindow(nullptr);
        for (QAction* a : main->Windows1->actions())
            if (a->text().remove(QLatin1Char('&')) == QStringLiteral("Diagram Window"))
                a->trigger();
        for (int k = 0; k < 5; ++k)
            QCoreApplication::processEvents();
        form_ = TDiagramForm::MainDiagram();
        if (!form_)
            std::abort();
        form_->showMaximized();
        for (int k = 0; k < 5; ++k)
            QCoreApplication::processEvents();
    }

    // The document's pictures: kInView in the part shown, the rest off it.
    void Hold(int pictures)
    {
        DiagramObjectItems.clear();
        DocumentPictures().Reset();
        const QSize view = form_->Scroller->viewport()->size();
        for (int k = 0; k < pictures; ++k) {
            int left = 0, top = 0;
            if (k < kInView) {
                left = 10 + (k % 20) * (kBoxWidth + 10);
                top = 10 + (k / 20) * (kBoxHeight + 10);
            } else {
                // Off the part shown: to its right, row after row.
                const int off = k - kInView;
                const int start = view.width() + 100;
                const int columns = (32000 - start) / (kBoxWidth + 10);
                left = start + (off % columns) * (kBoxWidth + 10);
                top = 10 + (off / columns) * (kBoxHeight + 10);
            }
            TObjectItemRec picture;
            picture.SetObjectKind(okPicture);
            picture.SetPoints({static_cast<std::int16_t>(left), static_cast<std::int16_t>(top),
                               static_cast<std::int16_t>(left + kBoxWidth), static_cast<std::int16_t>(top + kBoxHeight)});
            picture.Picture = SmallPicture(k);
            DiagramObjectItems.push_back(std::move(picture));
        }
        // The page as large as what it holds; the part shown at its start.
        form_->Page->repaint();
        form_->Scroller->horizontalScrollBar()->setValue(0);
        form_->Scroller->verticalScrollBar()->setValue(0);
        QCoreApplication::processEvents();
    }

    // The pictures in view decoded, as the window keeps them.
    void Decode()
    {
        for (int k = 0; k < kInView; ++k) {
            const TObjectItemRec& o = DiagramObjectItems[static_cast<std::size_t>(k)];
            DocumentPictures().Get(o.Picture, kBoxWidth, kBoxHeight);
        }
    }
    // How many of the pictures in view are drawn decoded.
    int Decoded() const
    {
        int decoded = 0;
        for (int k = 0; k < kInView; ++k) {
            const TObjectItemRec& o = DiagramObjectItems[static_cast<std::size_t>(k)];
            const DecodedPicture* d = DocumentPictures().Find(o.Picture, kBoxWidth, kBoxHeight);
            decoded += d && d->Decoded();
        }
        return decoded;
    }

    QRect Shown() const
    {
        const QRect viewport = form_->Scroller->viewport()->rect();
        return QRect(form_->Page->mapFrom(form_->Scroller->viewport(), viewport.topLeft()), viewport.size());
    }
    TDiagramForm& Form() { return *form_; }

private:
    QTemporaryDir folder_;
    std::unique_ptr<KavProgram> program_;
    TDiagramForm* form_ = nullptr;
};

// Made at the first benchmark, ended before the application is.
std::unique_ptr<Page> thePage;

Page& ThePage()
{
    if (!thePage)
        thePage = std::make_unique<Page>();
    return *thePage;
}

void Label(benchmark::State& state)
{
    state.counters["pictures"] = static_cast<double>(state.range(0));
    state.counters["in_view"] = kInView;
    const QRect shown = ThePage().Shown();
    state.counters["shown_w"] = shown.width();
    state.counters["shown_h"] = shown.height();
    state.SetLabel("aim: the same for every count, under 100 ms");
}

void BM_DiagramPaint(benchmark::State& state)
{
    Page& page = ThePage();
    page.Hold(static_cast<int>(state.range(0)));
    page.Decode();
    const QRect shown = page.Shown();
    for (auto _ : state)
        page.Form().Page->repaint(shown);
    state.counters["decoded"] = page.Decoded();
    Label(state);
}

void BM_DiagramPaintWhileDecoding(benchmark::State& state)
{
    Page& page = ThePage();
    page.Hold(static_cast<int>(state.range(0)));
    // Nothing moves the decoding on here: the pictures in view stay on
    // their way, each paint drawing their places.
    const QRect shown = page.Shown();
    for (auto _ : state)
        page.Form().Page->repaint(shown);
    state.counters["waiting"] = DocumentPictures().Busy() ? 1 : 0;
    Label(state);
    DocumentPictures().Reset();
}

void BM_DiagramRepaintOfOnePicture(benchmark::State& state)
{
    Page& page = ThePage();
    page.Hold(static_cast<int>(state.range(0)));
    page.Decode();
    const QRect one(10, 10, kBoxWidth, kBoxHeight);
    for (auto _ : state)
        page.Form().Page->repaint(one);
    Label(state);
}

void Counts(benchmark::internal::Benchmark* b)
{
    for (const int n : {1000, 2000, 5000, 10000, 20000})
        b->Arg(n);
    b->Unit(benchmark::kMicrosecond);
}

BENCHMARK(BM_DiagramPaint)->Apply(Counts);
BENCHMARK(BM_DiagramPaintWhileDecoding)->Apply(Counts);
BENCHMARK(BM_DiagramRepaintOfOnePicture)->Apply(Counts);

} // namespace

int main(int argc, char** argv)
{
    // The decoder lies beside the program; a benchmark built elsewhere is told where.
#ifdef KAV_PICTURE_DECODER_PATH
    setenv("KAV_PICTURE_DECODER", KAV_PICTURE_DECODER_PATH, 0);
#endif
#ifdef KAV_DATA_FOLDER
    setenv("KAV_DATA_DIR", KAV_DATA_FOLDER, 0);
#endif
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    std::setlocale(LC_NUMERIC, "C");
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    DiagramObjectItems.clear();
    DocumentPictures().Reset();
    thePage.reset();
    return 0;
}
