// Reading lookup files as equations read them: a .CSV line of many fields
// must take time in proportion to its length (each field was once followed
// by a copy of the rest of the line), and a text file of many rows likewise.
#include "runtime/text_files.h"
#include "tables/lookup_file_format.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

std::string WriteFile(const std::string& name, const std::string& text)
{
    const fs::path path = fs::temp_directory_path() / ("kav_bench_" + std::to_string(::getpid()) + "_" + name);
    std::ofstream(path, std::ios::binary) << text;
    return path.string();
}

// One line of n fields: the rows and columns limit of a table is 32767, so
// the line is the second of a file whose first line has three columns.
void BM_CsvLongLine(benchmark::State& state)
{
    const std::int64_t fields = state.range(0);
    std::string text = "1,2,3\n";
    for (std::int64_t k = 0; k < fields; ++k)
        text += "1.5,";
    text += "\n";
    const std::string path = WriteFile("long.csv", text);
    for (auto _ : state) {
        kav::LookupTableData table;
        benchmark::DoNotOptimize(kav::ReadLookupTextFile(path, table));
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
    fs::remove(path);
}
BENCHMARK(BM_CsvLongLine)->Arg(200000)->Arg(400000)->Unit(benchmark::kMillisecond);

// A first line of many fields with the widest table that is allowed.
void BM_CsvWidestTable(benchmark::State& state)
{
    std::string line;
    for (int k = 0; k < 32767; ++k)
        line += "2.5,";
    line.pop_back();
    std::string text;
    for (int r = 0; r < 10; ++r)
        text += line + "\n";
    const std::string path = WriteFile("wide.csv", text);
    for (auto _ : state) {
        kav::LookupTableData table;
        benchmark::DoNotOptimize(kav::ReadLookupTextFile(path, table));
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
    fs::remove(path);
}
BENCHMARK(BM_CsvWidestTable)->Unit(benchmark::kMillisecond);

// A first line of millions of fields that are no numbers: refused before
// any column is made.
void BM_CsvTooManyColumns(benchmark::State& state)
{
    std::string text;
    for (int k = 0; k < 5000000; ++k)
        text += "abcdefgh,";
    text += "\n";
    const std::string path = WriteFile("huge.csv", text);
    for (auto _ : state) {
        kav::LookupTableData table;
        benchmark::DoNotOptimize(kav::ReadLookupTextFile(path, table));
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
    fs::remove(path);
}
BENCHMARK(BM_CsvTooManyColumns)->Unit(benchmark::kMillisecond);

// 100,000 rows of three values in a text file.
void BM_TextManyRows(benchmark::State& state)
{
    std::string text = "-1 3\n";
    for (int r = 0; r < 100000; ++r)
        text += std::to_string(r) + " 1.25 -3.5E-02\n";
    const std::string path = WriteFile("rows.txt", text);
    for (auto _ : state) {
        kav::LookupTableData table;
        benchmark::DoNotOptimize(kav::ReadLookupTextFile(path, table));
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
    fs::remove(path);
}
BENCHMARK(BM_TextManyRows)->Unit(benchmark::kMillisecond);

// The largest kind of file users make: 100,000 rows of 41 values in the
// program's own layout (61 MB, 4.1 million values, all that one lookup file
// may make), and 100,000 rows of 10 values (15 MB).
void BM_CsvLargestUsersMake(benchmark::State& state)
{
    const int columns = static_cast<int>(state.range(0));
    std::string text;
    char value[32];
    for (int r = 0; r < 100000; ++r)
        for (int k = 0; k < columns; ++k) {
            std::snprintf(value, sizeof value, "%.8E%c", r * 0.5 + k, k + 1 < columns ? ',' : '\n');
            text += value;
        }
    const std::string path = WriteFile("largest.csv", text);
    for (auto _ : state) {
        kav::LookupTableData table;
        benchmark::DoNotOptimize(kav::ReadLookupTextFile(path, table));
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
    fs::remove(path);
}
BENCHMARK(BM_CsvLargestUsersMake)->Arg(10)->Arg(41)->Unit(benchmark::kMillisecond);

// 16.8 MB of separators that stand for 2^27 empty cells (a first line of
// 32,766 commas, then 4,095 lines of 4,095): they make no value, and cost
// their length, not the cells they stand for.
void BM_CsvOfSeparatorsOnly(benchmark::State& state)
{
    std::string text = std::string(32766, ',') + "\n";
    const std::string line = std::string(4095, ',') + "\n";
    for (int r = 0; r < 4095; ++r)
        text += line;
    const std::string path = WriteFile("hollow.csv", text);
    for (auto _ : state) {
        kav::LookupTableData table;
        benchmark::DoNotOptimize(kav::ReadLookupTextFile(path, table));
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
    fs::remove(path);
}
BENCHMARK(BM_CsvOfSeparatorsOnly)->Unit(benchmark::kMillisecond);

// Files at the 64 MB bound of a lookup file, each read or refused: one row
// "1,2" and 62,914,560 blank lines (read: 62,914,561 rows, two values),
// 15,728,640 rows of "1,2" ended by carriage returns alone (refused by its
// last row before any value is read), and a text file of 12,582,912 rows of
// two values (refused where its count passes 4,194,304 values). In the test
// build (sanitizers) they took 100 s, 34.9 s and minutes before their
// refusals came from the lines.
void BM_LookupFileAtItsBound(benchmark::State& state)
{
    std::string text;
    std::string name;
    switch (state.range(0)) {
    case 0:
        name = "blank.csv";
        text = "1,2\n";
        text.append(62914560, '\n');
        break;
    case 1:
        name = "cr.csv";
        text.reserve(4 * 15728640);
        for (int r = 0; r < 15728640; ++r)
            text += "1,2\r";
        break;
    default:
        name = "rows.txt";
        text = "-1 2\r\n";
        text.reserve(5 * 12582912 + 8);
        for (int r = 0; r < 12582912; ++r)
            text += "1 2\r\n";
        break;
    }
    const std::string path = WriteFile(name, text);
    for (auto _ : state) {
        kav::LookupTableData table;
        benchmark::DoNotOptimize(kav::ReadLookupTextFile(path, table));
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
    fs::remove(path);
}
BENCHMARK(BM_LookupFileAtItsBound)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

// The largest table's text export as a file's bytes: 4,194 rows of 1,000
// fields of 15 characters, some 63 MB, its CR LF line ends turned into the
// LF of a new file in one pass.
void BM_EncodeLargestTableText(benchmark::State& state)
{
    std::string row;
    for (int c = 0; c < 1000; ++c)
        row += " 1.00000E+0000\t";
    row += "\r\n";
    std::string text;
    text.reserve(row.size() * 4194);
    for (int r = 0; r < 4194; ++r)
        text += row;
    for (auto _ : state)
        benchmark::DoNotOptimize(kav::EncodeTextFile(text, kav::TextFileForm{}));
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
}
BENCHMARK(BM_EncodeLargestTableText)->Unit(benchmark::kMillisecond);

} // namespace
