// Pictures from outside through their one door (runtime/picture_decoder.h):
// the time from the bytes to what is drawn, with the decoder's process
// started for each picture, and the largest memory that process held
// (decoder_peak_kb). The cases are those that once took minutes or
// gigabytes: a diagram of 40 progressive JPEG pictures of 8,000 x 8,000
// pixels with 31 scans (first paint, and a paint after it), 200 such
// pictures that fail after their scans, a PNG picture of 999 zTXt chunks of
// 2 MB, an SVG picture of 20,000 rectangles of 2,000 x 2,000 pixels and one
// of a path of 200,000 segments, metafiles of 1,500,000 lines and 1,000,000
// records, and a metafile of 1,500,000 lines handed to the library with the
// checks turned off (held by the decoder's time limit alone).
#include "runtime/picture_decoder.h"
#include "tests/runtime/crafted_picture_bytes.h"
#include "tests/ui/crafted_pictures.h"

#include <QGuiApplication>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

using namespace kav;

std::vector<std::uint8_t> Bytes(const QByteArray& b)
{
    return std::vector<std::uint8_t>(b.begin(), b.end());
}

void Report(benchmark::State& state, const PictureBudget& budget)
{
    state.counters["decoders"] = static_cast<double>(budget.decodersStarted);
    state.counters["decoder_ms"] = static_cast<double>(budget.decoderMilliseconds);
    state.counters["decoder_peak_kb"] = static_cast<double>(budget.decoderPeakKilobytes);
}

const std::vector<std::vector<std::uint8_t>>& FortyJpegs()
{
    static const std::vector<std::vector<std::uint8_t>> pictures = [] {
        const QByteArray one = testing::ProgressiveJpeg(testing::GreyPicture(8000, 8000, 0), 25);
        std::vector<std::vector<std::uint8_t>> out;
        for (int k = 0; k < 40; ++k)
            out.push_back(Bytes(testing::WithComment(one, k)));
        return out;
    }();
    return pictures;
}

// A diagram of 40 such pictures shown at 400 x 100: the first paint decodes
// what the document's budget admits, a second paint decodes nothing.
void BM_DiagramOfFortyProgressiveJpegs(benchmark::State& state)
{
    const bool again = state.range(0) == 1;
    const auto& pictures = FortyJpegs();
    PictureStore store;
    if (again)
        for (const auto& p : pictures)
            store.Get(p, 400, 100);
    for (auto _ : state) {
        for (const auto& p : pictures)
            benchmark::DoNotOptimize(store.Get(p, 400, 100).width);
    }
    Report(state, store.Budget());
}
BENCHMARK(BM_DiagramOfFortyProgressiveJpegs)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond);

// One case decoded as a report decodes its pictures (at their own size),
// each picture against one budget.
void DecodeAll(benchmark::State& state, const std::vector<std::vector<std::uint8_t>>& pictures,
               const PictureDecoderSetup& setup = {}, std::int64_t width = 0, std::int64_t height = 0)
{
    PictureBudget budget;
    for (auto _ : state)
        for (const auto& p : pictures)
            benchmark::DoNotOptimize(DecodeOutsidePicture(p, width, height, budget, setup).width);
    Report(state, budget);
}

void BM_TwoHundredFailingJpegs(benchmark::State& state)
{
    const QByteArray failing = testing::FailingJpeg(testing::GreyPicture(1000, 1000, 40), 1000);
    std::vector<std::vector<std::uint8_t>> pictures;
    for (int k = 0; k < 200; ++k)
        pictures.push_back(Bytes(testing::WithComment(failing, k)));
    DecodeAll(state, pictures);
}
BENCHMARK(BM_TwoHundredFailingJpegs)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_PngOf999TextChunks(benchmark::State& state)
{
    DecodeAll(state, {testing::PngWithTexts(10, 10, 999, 2000000)});
}
BENCHMARK(BM_PngOf999TextChunks)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_SvgPastItsBounds(benchmark::State& state)
{
    const std::string rect = "<rect x=\"0\" y=\"0\" width=\"2000\" height=\"2000\" fill=\"red\"/>";
    DecodeAll(state, {testing::Bytes(testing::Svg(testing::Repeat(rect, 20000))), testing::Bytes(testing::SvgPath(200000)),
                      testing::Bytes(testing::Svg(testing::Repeat(rect, 9999)))});
}
BENCHMARK(BM_SvgPastItsBounds)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_MetafilesPastTheirBounds(benchmark::State& state)
{
    DecodeAll(state, {testing::LinesMetafile(1500000), testing::EnhancedLines(1000000),
                      testing::PlaceableMetafile({testing::StretchDib(testing::Bitmap(0x7F000000u, 10, 10, 24, 320))})},
              {}, 400, 400);
}
BENCHMARK(BM_MetafilesPastTheirBounds)->Iterations(1)->Unit(benchmark::kMillisecond);

// The library given 1,500,000 lines: the decoder's time limit ends it.
void BM_MetafileHeldByTheDecodersLimit(benchmark::State& state)
{
    PictureDecoderSetup unchecked;
    unchecked.measureFirst = false;
    DecodeAll(state, {testing::LinesMetafile(1500000)}, unchecked, 400, 400);
}
BENCHMARK(BM_MetafileHeldByTheDecodersLimit)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    // The decoder lies beside the program; a benchmark built elsewhere is told where.
#ifdef KAV_PICTURE_DECODER_PATH
    setenv("KAV_PICTURE_DECODER", KAV_PICTURE_DECODER_PATH, 0);
#endif
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
