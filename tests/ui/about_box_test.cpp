#include "ui_test_support.h"

#include "shell/ui/about_box.h"

#include <QLabel>

#include <fstream>
#include <string>

namespace kav {
namespace {

// The credits line describes KAV in its own words: the description that
// opens the README, and no other program's name.
TEST(AboutBox, CreditsGiveKavsOwnDescription)
{
    testing::App();
    std::ifstream readme(std::string(KAV_SOURCE_DIR) + "/README.md");
    std::string line, description;
    while (std::getline(readme, line) && description.empty())
        if (!line.empty() && line[0] != '#')
            description = line;
    ASSERT_FALSE(description.empty());
    if (description.back() == '.')
        description.pop_back();

    TAboutBox box;
    EXPECT_EQ(box.ProductName->text().toStdString(), "KAV");
    EXPECT_EQ(box.Credits->text().toStdString(), description);
}

} // namespace
} // namespace kav
