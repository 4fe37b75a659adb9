// Damaged documents: cut at every byte, with counts and sizes that lie, with
// a version from the future or more variables than a problem holds. Each is
// refused with a message or opened as far as it is whole; none crashes,
// hangs or allocates what the file cannot hold.
#include "document_test_support.h"

#include "documents/byte_stream.h"

#include <chrono>

namespace kav::testing {
namespace {

class DocumentDamageTest : public DocumentTest {
protected:
    // Reads the bytes as a document into a fresh program; the message it ended with.
    int Read(const std::vector<std::uint8_t>& bytes)
    {
        ResetForNewProblem();
        ReadDocumentBytes(false, Path("damaged.kav"), bytes);
        return LastDocumentMessage;
    }
};

TEST_F(DocumentDamageTest, ADocumentCutAtEveryByteIsRefusedWithAMessage)
{
    BuildRichProblem();
    const std::vector<std::uint8_t> whole = EncodeDocument(Path("whole.kav"), false, false);
    ASSERT_EQ(Read(whole), 0);
    const auto start = std::chrono::steady_clock::now();
    for (std::size_t cut = 0; cut < whole.size(); ++cut) {
        const std::vector<std::uint8_t> part(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(cut));
        const int message = Read(part);
        // Damaged or no document at all: said in words, never as a read
        // error by number.
        ASSERT_EQ(message, 657) << "cut at " << cut;
        ASSERT_FALSE(fakes.messages.boxes.empty());
        ASSERT_EQ(fakes.messages.boxes.back().text, Path("damaged.kav") + " is damaged or is not a KAV document.")
            << "cut at " << cut;
    }
    // What a cut document keeps is whatever came before the cut: a cut in the
    // plots keeps the equations, the variables and the tables.
    const std::size_t plotsCut = whole.size() * 2 / 3;
    Read(std::vector<std::uint8_t>(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(plotsCut)));
    EXPECT_EQ(MainModule->variableCount, 3);
    EXPECT_NE(platform::Current().editor->Text().find("x + y = 10"), std::string::npos);
    RecordProperty("sweep_ms", static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                                    std::chrono::steady_clock::now() - start)
                                                    .count()));
}

TEST_F(DocumentDamageTest, CountsOfMinusOneOrTheLargestValueAreRefusedOrReadAsFarAsTheFileHolds)
{
    BuildRichProblem();
    std::vector<std::pair<std::size_t, int>> counts;
    const std::vector<std::uint8_t> whole = EncodeDocument(Path("whole.kav"), false, false, &counts);
    ASSERT_GT(counts.size(), 20u);
    for (const auto& [offset, width] : counts) {
        for (const bool largest : {false, true}) {
            std::vector<std::uint8_t> bytes = whole;
            if (width == 2)
                PutI16LE(bytes.data() + offset, largest ? 0x7FFF : -1);
            else
                PutI32LE(bytes.data() + offset, largest ? 0x7FFFFFFF : -1);
            const int message = Read(bytes);
            EXPECT_TRUE(message == 0 || message == 657 || message == 397 || message == 399 || message == 636)
                << "count at " << offset << " gave message " << message;
        }
    }
}

TEST_F(DocumentDamageTest, TheVersionAndCapacityMessages)
{
    // 10001 variables exceed a module's capacity: message 397 with the count.
    ByteWriter w;
    const auto header = EncodeDocumentHeader("X6.111");
    w.Bytes(header.data(), header.size());
    w.I32(1);
    w.U8(0);
    w.Zeros(15 + 28 + 1664);
    w.I16(10001);
    w.Zeros(10001u * 122);
    EXPECT_EQ(Read(w.bytes), 397);
    EXPECT_NE(BoxTexts().back().find("10001 variables"), std::string::npos);
    EXPECT_EQ(MainModule->variableCount, 0);

    // A document of a later version asks first; Cancel leaves the open
    // problem as it was.
    platform::Current().editor->SetText("old text");
    std::vector<std::uint8_t> later = EncodeDocument(Path("later.kav"), false, false);
    const auto newer = EncodeDocumentHeader("X6.2");
    std::copy(newer.begin(), newer.end(), later.begin());
    fakes.messages.answers = {platform::MsgButton::Cancel};
    ReadDocumentBytes(false, Path("later.kav"), later);
    EXPECT_EQ(LastDocumentMessage, 561);
    EXPECT_EQ(BoxTexts().back(),
              "This file was saved with KAV version 6.2.  You are using version 6.111.  KAV may be able to read the "
              "file, but you should consider updating your version of KAV.");
    EXPECT_EQ(platform::Current().editor->Text(), "old text");
    // OK reads it.
    fakes.messages.answers = {platform::MsgButton::OK};
    EXPECT_EQ(Read(later), 0);

    // A text longer than the editor holds is refused before anything is replaced.
    std::vector<std::uint8_t> text(250000, 'x');
    ResetForNewProblem();
    platform::Current().editor->SetText("kept");
    ReadDocumentBytes(false, Path("long.txt"), text);
    EXPECT_EQ(LastDocumentMessage, 399);
    EXPECT_EQ(BoxTexts().back(), "This operation exceeds the 196608 maximum character limit of the editor.  Sorry...");
}

// Files that are no documents, or whose header or text length do not hold
// together, are refused with one message before the open problem is touched.
TEST_F(DocumentDamageTest, AFileThatIsNoDocumentIsRefusedBeforeTheProblemIsCleared)
{
    auto bytesOf = [](const std::string& text) { return std::vector<std::uint8_t>(text.begin(), text.end()); };
    // A document header with a text section of the given length and bytes.
    auto document = [](const std::string& header, std::int32_t length, std::size_t textBytes) {
        ByteWriter w;
        const auto h = EncodeDocumentHeader(header);
        w.Bytes(h.data(), h.size());
        w.I32(length);
        w.Zeros(textBytes);
        return w.bytes;
    };
    std::vector<std::uint8_t> random(28);
    std::uint32_t seed = 12345;
    for (auto& b : random) {
        seed = seed * 1103515245u + 12345u;
        b = static_cast<std::uint8_t>(seed >> 16);
    }
    random[0] = 0xC7;
    struct Case {
        const char* what;
        std::vector<std::uint8_t> bytes;
        int message;     // what the reader says
        bool question;   // message 561 asks (answered Cancel)
    };
    const std::vector<Case> cases = {
        {"one line of text", bytesOf("hello world, this is text.\n"), 657, false},
        {"random bytes", random, 657, false},
        {"an empty file", {}, 657, false},
        {"a header of control characters", document(std::string("\x01\x02\x03", 3), 1, 1), 657, false},
        {"no kind letter and no number", document("4.x", 1, 1), 657, false},
        {"a length the file cannot hold", document("X6.111", 1000, 10), 657, false},
        {"a negative length", document("X6.111", -5, 10), 657, false},
        {"a foreign header whose length lies", document("Xabc", 1000, 10), 657, false},
        {"a text beyond the editor", document("X6.111", 200000, 200000), 399, false},
        // A header that is no number but sits in a whole document counts as
        // a newer version.
        {"a header that is no number", document("X7beta", 1, 1), 561, true},
        {"a later version", document("X6.2", 1, 1), 561, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ResetForNewProblem();
        platform::Current().editor->SetText("the open problem");
        fakes.messages.boxes.clear();
        fakes.messages.answers = {platform::MsgButton::Cancel};
        EXPECT_FALSE(ReadDocumentBytes(false, Path("bad.kav"), c.bytes));
        EXPECT_EQ(LastDocumentMessage, c.message);
        ASSERT_EQ(fakes.messages.boxes.size(), 1u) << "one message";
        if (c.message == 657)
            EXPECT_EQ(fakes.messages.boxes[0].text, Path("bad.kav") + " is damaged or is not a KAV document.");
        if (c.question)
            EXPECT_EQ(fakes.messages.boxes[0].kind, 2);
        EXPECT_EQ(platform::Current().editor->Text(), "the open problem");
    }
    // The header's version text is what the question names.
    fakes.messages.boxes.clear();
    fakes.messages.answers = {platform::MsgButton::Cancel};
    ReadDocumentBytes(false, Path("bad.kav"), document("X7beta", 1, 1));
    ASSERT_FALSE(fakes.messages.boxes.empty());
    EXPECT_NE(fakes.messages.boxes[0].text.find("KAV version 7beta."), std::string::npos);
}

TEST_F(DocumentDamageTest, AMissingFileNamesItselfAndIsNotRead)
{
    // One message naming the one file, not the command line pasted in front.
    ProgramParameters = {"/docs/missing.kav", "second"};
    EXPECT_FALSE(ReadDocument(false, Path("missing.kav")));
    ProgramParameters.clear();
    ASSERT_EQ(fakes.messages.boxes.size(), 1u);
    EXPECT_EQ(fakes.messages.boxes[0].text, "File " + Path("missing.kav") + " was not found.");
    EXPECT_EQ(LastDocumentMessage, 374);
}

} // namespace
} // namespace kav::testing
