// kav_doc_seeds: writes the seeds of the document reader's fuzz corpus, a
// document of every layout, into a folder:
//
//   kav_doc_seeds FOLDER
//
// the synthetic documents of every older version the reader adapts, one of
// the oldest layout without its kind letter, and a problem with something
// in every section saved in the current form, the older form, purged, and
// as an export. It builds them with the document tests' own makers, which
// need a running test of their framework: the tool runs one, of its own.
#include "tests/documents/document_test_support.h"
#include "tests/documents/old_documents.h"

#include <cstdio>

namespace kav::testing {
namespace {

std::string SeedFolder;

class DocumentSeeds : public DocumentTest {};

TEST_F(DocumentSeeds, Write)
{
    const fs::path out(SeedFolder);
    fs::create_directories(out);
    for (const char* v : {"2.9", "3.1", "3.3", "4.0", "4.5", "5.0", "5.2", "5.5", "6.1"})
        WriteBytes((out / (std::string("version_") + v + ".kav")).string(), Version(v).Bytes());
    WriteBytes((out / "preheader_4.3.kav").string(), Version("4.3", false).Bytes());
    ResetForNewProblem();
    BuildRichProblem();
    WriteBytes((out / "rich_current.kav").string(), EncodeDocument(Path("rich.kav"), false, false));
    WriteBytes((out / "rich_older_format.kav").string(), EncodeDocument(Path("rich.kav"), true, false));
    WriteBytes((out / "rich_purged.kav").string(), EncodeDocument(Path("rich.kav"), false, true));
    ASSERT_TRUE(SaveDocument((out / "rich_export.xpt").string(), false, false, false));
}

} // namespace
} // namespace kav::testing

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fputs("usage: kav_doc_seeds FOLDER\n", stderr);
        return 2;
    }
    kav::testing::SeedFolder = argv[1];
    int gtestArgc = 1;
    ::testing::InitGoogleTest(&gtestArgc, argv);
    ::testing::GTEST_FLAG(brief) = true;
    return RUN_ALL_TESTS();
}
