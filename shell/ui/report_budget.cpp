#include "shell/ui/report_budget.h"

#include "platform/qt/qt_picture_decode.h"
#include "shell/macro_language.h"

#include <QColor>
#include <QPainter>

namespace kav {

namespace {

struct PartBound {
    std::int64_t limit;
    const char* refusal;  // "#" stands for the limit
    // What one of the part takes from the budget of the whole report. The
    // steps of matching style rules, placing pictures and saving the columns
    // of tables are products of parts counted already, bounded each on its
    // own.
    std::int64_t weight;
};

// Each bound is well above what a report of 200 pages with a table on each
// page and a plot on every other one holds (written by the program: 21,000
// paragraphs of which 20,000 in table cells, 520,000 characters, 200
// tables of 100 cells, 100 pictures, 600 styles; 68,000 elements as ODF,
// 46,000 as HTML), and small enough that a file at the bounds is read
// within seconds and a few hundred megabytes.
constexpr std::array<PartBound, static_cast<std::size_t>(ReportPart::Count)> kBounds = {{
    {500000, "it holds more than the # elements that a report may hold", 4},
    {80000, "it holds more than the # elements that a report may hold", 4},
    {200000, "it holds more than the # paragraphs that a report may hold", 8},
    {4000000, "it holds more than the # characters that a report may hold", 1},
    {2000, "it holds more than the # tables that a report may hold", 100},
    {4 * kReportTableCellLimit, "its tables have more than the # cells that a report holds in all", 8},
    {10000, "it holds more than the # styles that a report may hold", 16},
    {1000, "it names more than the # pictures that a report may hold", 100},
    {10000, "it shows pictures in more than the # places that a report may show them", 10},
    {5000000, "matching its style rules to its elements takes more than the # steps that a report may take", 0},
    {1000000, "placing its pictures in their paragraphs takes more than the # steps that a report may take", 0},
    {1000000, "it holds more than the # attributes that a report may hold", 2},
    {1000000, "it holds more than the # style declarations that a report may hold", 2},
    {10000, "its style rules have more than the # selectors that a report may hold", 16},
    {20000, "its font lists name more than the # font families that a report may name", 16},
    {10000, "it holds more than the # spans of text with a format of their own that a report may hold", 64},
    {4000000, "saving the columns of its tables takes more than the # steps that a report may take", 0},
}};

// Pictures left out that each get a line of the log; the rest are counted.
constexpr int kPictureNotes = 10;

} // namespace

std::int64_t ReportPartLimit(ReportPart part)
{
    return kBounds[static_cast<std::size_t>(part)].limit;
}

std::string ReportPartRefusal(ReportPart part)
{
    const PartBound& bound = kBounds[static_cast<std::size_t>(part)];
    std::string why = bound.refusal;
    why.replace(why.find('#'), 1, Grouped(bound.limit));
    return why;
}

ReportPictures::ReportPictures()
{
    budget.pixelsLeft = ReportPicturePixelLimit;
    budget.pixelLimit = ReportPicturePixelLimit;
    budget.whose = "the pictures of a report";
}

ReportBudget::ReportBudget() = default;

bool ReportBudget::Take(ReportPart part, std::int64_t n)
{
    const auto k = static_cast<std::size_t>(part);
    used_[k] += n;
    if (used_[k] > kBounds[k].limit) {
        Refuse(ReportPartRefusal(part));
        return false;
    }
    work_ += n * kBounds[k].weight;
    if (work_ > kReportWorkLimit) {
        Refuse("what it asks to be built (its elements, attributes, styles, selectors, font families, spans, "
               "cells and characters together) passes the " + Grouped(kReportWorkLimit) +
               " that a report may ask for in all");
        return false;
    }
    return true;
}

void ReportBudget::Refuse(std::string why)
{
    if (refusal_.empty())
        refusal_ = std::move(why);
}

void ReportBudget::NotePictureLeftOut(const std::string& picture, const std::string& why)
{
    if (++picturesLeftOut_ <= kPictureNotes)
        NoteUnattended("The picture " + picture + " " + where + " was left out: " + why + ".");
}

void ReportBudget::NotePicturesLeftOut()
{
    if (picturesLeftOut_ > kPictureNotes)
        NoteUnattended(Grouped(picturesLeftOut_ - kPictureNotes) + " more pictures " + where + " were left out.");
    picturesLeftOut_ = 0;
}

std::string Grouped(std::int64_t n)
{
    return GroupedNumber(n);
}

std::string TableColumnsRefusal(std::int64_t columns)
{
    if (columns > kReportTableColumnLimit)
        return "a row of one of its tables spans more than the " + Grouped(kReportTableColumnLimit) +
               " columns that a table of a report holds";
    return {};
}

std::string TableCellsRefusal(std::int64_t rows, std::int64_t columns)
{
    if (columns > 0 && rows > kReportTableCellLimit / columns)
        return "a table of " + Grouped(rows) + " rows and " + Grouped(columns) + " columns has more than the " +
               Grouped(kReportTableCellLimit) + " cells that a table of a report holds";
    return {};
}

const QImage& PicturePlaceholder()
{
    static const QImage placeholder = [] {
        QImage image(160, 120, QImage::Format_RGB32);
        image.fill(QColor(235, 235, 235));
        QPainter painter(&image);
        painter.setPen(QColor(150, 150, 150));
        painter.drawRect(0, 0, image.width() - 1, image.height() - 1);
        painter.drawLine(0, 0, image.width() - 1, image.height() - 1);
        painter.drawLine(0, image.height() - 1, image.width() - 1, 0);
        return image;
    }();
    return placeholder;
}

QImage DecodeReportPicture(std::vector<std::uint8_t> bytes, ReportBudget& budget, std::string& why, bool& tooLarge)
{
    // A picture is known by its bytes: two pictures that share a weaker
    // hash (which can be made to order) are two pictures.
    const Sha256Digest digest = Sha256(bytes.data(), bytes.size());
    ReportPictures& pictures = *budget.pictures;
    const ReportPictures::Outcome* known = nullptr;
    if (const auto same = pictures.decoded.find(digest); same != pictures.decoded.end())
        for (const ReportPictures::Outcome& o : same->second)
            if (o.bytes == bytes)
                known = &o;
    if (!known) {
        PictureDecoderSetup setup;
        setup.stop = [&budget] { return budget.Stopped(); };
        DecodedPicture picture = DecodeOutsidePicture(bytes, 0, 0, pictures.budget, setup);
        ReportPictures::Outcome outcome;
        outcome.why = picture.leftOut.empty() ? std::string() : "its " + picture.leftOut;
        outcome.tooLarge = picture.pastBound;
        if (picture.Decoded())
            outcome.image = qt::TakeImage(std::move(picture));
        else if (!picture.pastBound)
            outcome.why = "it is no picture that KAV can read";
        // A picture the user stopped is not kept: it was not decoded. Nor is
        // one whose decoder did no work: that is no verdict on the picture,
        // which is decoded again when it is next met.
        if (budget.Stopped())
            return {};
        if (picture.again) {
            why = outcome.why;
            tooLarge = outcome.tooLarge;
            return {};
        }
        outcome.bytes = std::move(bytes);
        std::vector<ReportPictures::Outcome>& same = pictures.decoded[digest];
        same.push_back(std::move(outcome));
        known = &same.back();
    }
    why = known->why;
    tooLarge = known->tooLarge;
    return known->image;
}

} // namespace kav
