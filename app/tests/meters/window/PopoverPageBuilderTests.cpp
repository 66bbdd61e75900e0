#include "meters/window/PopoverPageBuilder.h"

#include <QStringList>

#include <gtest/gtest.h>

#include <utility>
#include <vector>

// One thing has one name in every family's settings popover: each row
// names the popover labels of one setting (strings prefix and key), which
// must read alike.
TEST(PopoverPageBuilder, EveryFamilyCallsOneSettingByOneName)
{
    using NamedLabel = std::pair<const char *, const char *>;
    const struct
    {
        const char *setting;
        std::vector<NamedLabel> labels;
    } settings[] = {
        {"the input bundle",
         {{"LevelMeterPopoverController_", "bundle"},
          {"HistoryMeterPopoverController_", "bundle"},
          {"LUMeterPopoverController_", "bundle"},
          {"NeedleMeterPopoverController_", "bundle"},
          {"SpectrumMeterPopover_", "bundle"},
          {"TimeDomainMeterPopover_", "bundle"}}},
        {"the ballistic",
         {{"LevelMeterPopoverController_", "ballistic"},
          {"HistoryMeterPopoverController_", "ballistic"},
          {"NeedleMeterPopoverController_", "ballistic"},
          {"NumericalMeterPopoverController_", "ballistic"},
          {"SpectrumMeterPopover_", "ballistic"}}},
        {"the lowest frequency",
         {{"SpectrumMeterPopover_", "minimumFrequency"}, {"TransferMeterPopover_", "minimumFrequency"}}},
        {"the highest frequency",
         {{"SpectrumMeterPopover_", "maximumFrequency"}, {"TransferMeterPopover_", "maximumFrequency"}}},
        {"the rulers",
         {{"HistoryMeterPopoverController_", "rulers"},
          {"LUHistoryMeterPopoverController_", "rulers"},
          {"SpectrumMeterPopover_", "rulers"},
          {"TimeDomainMeterPopover_", "rulers"},
          {"TransferMeterPopover_", "rulers"}}},
        {"the grid switch",
         {{"HistoryMeterPopoverController_", "showGrid"},
          {"LUHistoryMeterPopoverController_", "showGrid"},
          {"SpectrumMeterPopover_", "showGrid"},
          {"TimeDomainMeterPopover_", "showGrid"}}},
    };
    for (const auto &setting : settings) {
        QStringList texts;
        for (const auto &[prefix, key] : setting.labels) {
            const QString text = PopoverPageBuilder(QString::fromLatin1(prefix)).text(key);
            EXPECT_NE(text, QString::fromLatin1(prefix) + QString::fromLatin1(key)) << prefix << key << " has a text";
            texts << text;
        }
        texts.removeDuplicates();
        EXPECT_EQ(texts.size(), 1) << setting.setting << " is called " << texts.join(" / ").toStdString();
    }
}
