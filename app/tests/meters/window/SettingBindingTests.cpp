#include "foundation/observation/ZEPObservable.h"
#include "foundation/observation/ZEPObservableUserDefaults.h"
#include "foundation/observation/ZEPUserDefaults.h"
#include "ui/settings/ZEPSettingBinding.h"
#include "ui/settings/ZEPSettingBindings.h"
#include "ui/settings/ZEPSettingButtonControls.h"
#include "ui/settings/ZEPSettingFieldControls.h"
#include "ui/settings/ZEPSettingNumberText.h"
#include "ui/settings/ZEPSettingPopUpControl.h"
#include "ui/settings/ZEPSettingSliderControl.h"

#include "support/ControlPresses.h"
#include "support/FuzzInputs.h"
#include "support/LocaleScope.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QSlider>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>

int SettingNumberTextFuzzOneInput(const std::uint8_t *data, std::size_t size);

namespace {

// A model with one key of each kind a control edits; every setter announces.
class Settings : public ZEPObservable
{
public:
    double level() const { return level_; }
    void setLevel(double level) { setAndAnnounce(level_, level, QStringLiteral("level")); }
    quint64 count() const { return count_; }
    void setCount(quint64 count) { setAndAnnounce(count_, count, QStringLiteral("count")); }
    const QString &title() const { return title_; }
    void setTitle(const QString &title) { setAndAnnounce(title_, title, QStringLiteral("title")); }
    bool isOn() const { return on_; }
    void setOn(bool on) { setAndAnnounce(on_, on, QStringLiteral("on")); }

private:
    double level_ = 3;
    quint64 count_ = 4;
    QString title_ = QStringLiteral("first");
    bool on_ = false;
};

const QLocale german(QLocale::German, QLocale::Germany);
const QLocale english(QLocale::English, QLocale::UnitedStates);

} // namespace

TEST(ZEPSettingNumberText, ReadsTheUsersLocaleAndTheCLocaleAndRefusesWhatIsNoFiniteNumber)
{
    const struct
    {
        const QLocale &locale;
        const char *text;
        std::optional<double> number;
    } cases[] = {
        {german, "1,5", 1.5},
        {german, "1.5", 1.5},
        {german, " -2,25 ", -2.25},
        {german, "1.500", 1.5}, // no group separators: the C locale's decimal point
        {german, "12000", 12000},
        {english, "1.5", 1.5},
        {english, "1,5", std::nullopt},
        {english, "-6.5e1", -65},
        {english, "inf", std::nullopt},
        {english, "nan", std::nullopt},
        {english, "1e999", std::nullopt},
        {german, "laut", std::nullopt},
        {english, "", std::nullopt},
    };
    for (const auto &c : cases) {
        LocaleScope scope(c.locale);
        EXPECT_EQ(ZEPSettingNumberText::parse(QString::fromUtf8(c.text)), c.number)
            << c.locale.name().toStdString() << " \"" << c.text << '"';
    }
    LocaleScope scope(german);
    EXPECT_EQ(ZEPSettingNumberText::format(0.25, 7), QStringLiteral("0,25"));
    EXPECT_EQ(ZEPSettingNumberText::format(12000, 7), QStringLiteral("12000")) << "no group separator";
}

TEST(ZEPSettingNumberText, FuzzedTextIsReadSafely)
{
    const QList<QByteArray> seeds{"1,5", "-2.25e-3", " 12000 ", "1.500", "inf", "-nan", "1e308", "0x1p3", "\xd9\xa3"};
    for (const QLocale &locale : {german, english}) {
        LocaleScope scope(locale);
        FuzzInputs::run(seeds, 2000, 17, SettingNumberTextFuzzOneInput);
    }
}

// A number field bound to the level: the whole round trip through the real field.
TEST(ZEPSettingBinding, NumberFieldWritesFollowsAndRefuses)
{
    LocaleScope scope(german);
    Settings settings;
    QLineEdit field;
    auto binding = std::make_unique<ZEPSettingBinding>(
        std::make_unique<ZEPNumberFieldSettingControl>(&field, ZEPNumberFieldSettingControl::Kind::Real),
        QStringLiteral("level"), ZEPSettingBinding::property(&Settings::level, &Settings::setLevel));
    EXPECT_EQ(field.text(), QString()) << "no model, nothing shown";
    binding->setModel(&settings);
    EXPECT_EQ(field.text(), QStringLiteral("3"));

    const struct
    {
        const char *typed;
        double level;
        const char *shown;
    } edits[] = {
        {"1,5", 1.5, "1,5"},  {"2.5", 2.5, "2,5"}, {"inf", 2.5, "2,5"},          {"nan", 2.5, "2,5"},
        {"laut", 2.5, "2,5"}, {"", 2.5, "2,5"},    {"-0,125", -0.125, "-0,125"},
    };
    for (const auto &edit : edits) {
        ControlPresses::type(&field, QString::fromUtf8(edit.typed));
        EXPECT_EQ(settings.level(), edit.level) << edit.typed;
        EXPECT_EQ(field.text(), QString::fromUtf8(edit.shown)) << "the model's value shows: " << edit.typed;
    }

    settings.setLevel(0.25);
    EXPECT_EQ(field.text(), QStringLiteral("0,25")) << "a change made elsewhere shows";

    Settings other;
    binding->setModel(&other);
    EXPECT_EQ(field.text(), QStringLiteral("3"));
    settings.setLevel(7);
    EXPECT_EQ(field.text(), QStringLiteral("3")) << "the former model is no longer followed";

    binding.reset();
    other.setLevel(9);
    EXPECT_EQ(field.text(), QStringLiteral("3")) << "a removed binding follows nothing";
    ControlPresses::type(&field, QStringLiteral("5"));
    EXPECT_EQ(other.level(), 9) << "and writes nothing";
}

// Each kind of control: the user's edit reaches the model, a model change
// reaches the control, and a count refuses what is no whole number.
TEST(ZEPSettingBinding, EveryControlKindWritesAndFollows)
{
    Settings settings;
    QCheckBox box;
    QComboBox popup;
    popup.addItem(QStringLiteral("First"), QStringLiteral("first"));
    popup.addItem(QStringLiteral("Second"), QStringLiteral("second"));
    QSlider slider(Qt::Horizontal);
    slider.setRange(0, 100);
    QLineEdit count;
    QLineEdit title;
    QButtonGroup segments;
    QPushButton off, on;
    for (QPushButton *segment : {&off, &on})
        segment->setCheckable(true);
    segments.addButton(&off, 0);
    segments.addButton(&on, 1);

    ZEPSettingBindings bindings;
    bindings.add(std::make_unique<ZEPCheckBoxSettingControl>(&box), QStringLiteral("on"),
                 ZEPSettingBinding::property(&Settings::isOn, &Settings::setOn));
    bindings.add(std::make_unique<ZEPPopUpSettingControl>(&popup), QStringLiteral("title"),
                 ZEPSettingBinding::property(&Settings::title, &Settings::setTitle));
    bindings.add(std::make_unique<ZEPSettingSliderControl>(&slider, 10), QStringLiteral("level"),
                 ZEPSettingBinding::property(&Settings::level, &Settings::setLevel));
    bindings.add(std::make_unique<ZEPNumberFieldSettingControl>(&count, ZEPNumberFieldSettingControl::Kind::Count),
                 QStringLiteral("count"), ZEPSettingBinding::property(&Settings::count, &Settings::setCount));
    bindings.add(std::make_unique<ZEPButtonGroupSettingControl>(&segments), QStringLiteral("on"),
                 ZEPSettingBinding::conversion<Settings>([](const Settings &s) { return QVariant(s.isOn() ? 1 : 0); },
                                                         [](Settings &s, const QVariant &segment) {
                                                             s.setOn(segment.toInt() == 1);
                                                             return true;
                                                         }));
    bindings.add(std::make_unique<ZEPTextFieldSettingControl>(&title), QStringLiteral("title"),
                 ZEPSettingBinding::property(&Settings::title, &Settings::setTitle));
    bindings.setModel(&settings);
    EXPECT_EQ(bindings.widgets().size(), 5) << "the button group is no single widget";
    EXPECT_EQ(slider.value(), 30);
    EXPECT_EQ(popup.currentData(), QStringLiteral("first"));
    EXPECT_TRUE(off.isChecked());

    const struct
    {
        const char *what;
        std::function<void()> edit;
        std::function<bool()> modelHasIt;
        std::function<void()> change;
        std::function<bool()> controlShowsIt;
    } cases[] = {
        {"check box", [&] { ControlPresses::press(&box); }, [&] { return settings.isOn() && on.isChecked(); },
         [&] { settings.setOn(false); }, [&] { return !box.isChecked() && off.isChecked(); }},
        {"segments", [&] { ControlPresses::press(&on); }, [&] { return settings.isOn() && box.isChecked(); },
         [&] { settings.setOn(false); }, [&] { return off.isChecked(); }},
        {"pop-up", [&] { ControlPresses::choose(&popup, QStringLiteral("second")); },
         [&] { return settings.title() == QLatin1String("second") && title.text() == QLatin1String("second"); },
         [&] { settings.setTitle(QStringLiteral("first")); },
         [&] { return popup.currentData() == QStringLiteral("first"); }},
        {"pop-up without the value", [] {}, [] { return true; }, [&] { settings.setTitle(QStringLiteral("third")); },
         [&] { return popup.currentIndex() == -1 && title.text() == QLatin1String("third"); }},
        {"slider", [&] { ControlPresses::slide(&slider, 45); }, [&] { return settings.level() == 4.5; },
         [&] { settings.setLevel(0.7); }, [&] { return slider.value() == 7; }},
        {"count", [&] { ControlPresses::type(&count, QStringLiteral("12")); }, [&] { return settings.count() == 12; },
         [&] { settings.setCount(99); }, [&] { return count.text() == QLatin1String("99"); }},
        {"count refuses a fraction", [&] { ControlPresses::type(&count, QStringLiteral("2.5")); },
         [&] { return settings.count() == 99 && count.text() == QLatin1String("99"); }, [] {}, [] { return true; }},
        {"count refuses a negative number", [&] { ControlPresses::type(&count, QStringLiteral("-3")); },
         [&] { return settings.count() == 99 && count.text() == QLatin1String("99"); }, [] {}, [] { return true; }},
    };
    for (const auto &c : cases) {
        c.edit();
        EXPECT_TRUE(c.modelHasIt()) << c.what;
        c.change();
        EXPECT_TRUE(c.controlShowsIt()) << c.what;
    }

    bindings.setModel(nullptr);
    EXPECT_EQ(count.text(), QString()) << "without a model the controls show nothing";
    ControlPresses::type(&count, QStringLiteral("5"));
    EXPECT_EQ(settings.count(), 99u) << "and write nothing";
    EXPECT_EQ(count.text(), QString());
}

// A preference pane's field over a user default, bound with the same table
// as a popover's: it follows the default changed elsewhere, writes what the
// user enters, and an entry that is refused stores nothing at all.
TEST(ZEPSettingBinding, AUserDefaultsFieldFollowsTheDefaultAndARefusedEntryStoresNothing)
{
    LocaleScope scope(english);
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString rate = QStringLiteral("Meter Rate");
    ZEPUserDefaults defaults(folder.filePath(QStringLiteral("Mirovan.plist")));
    defaults.registerDefaults({{rate, 30.0}});
    QLineEdit field;
    ZEPSettingBindings bindings;
    bindings.bind<ZEPNumberFieldSettingControl>(&field, rate, ZEPSettingBinding::userDefault<double>(rate),
                                                ZEPNumberFieldSettingControl::Kind::Real);
    {
        ZEPObservableUserDefaults model(defaults, {rate});
        bindings.setModel(&model);
        EXPECT_EQ(field.text(), QStringLiteral("30")) << "the registered default";

        ASSERT_TRUE(defaults.setObject(60.0, rate));
        EXPECT_EQ(field.text(), QStringLiteral("60")) << "a change made elsewhere shows";
        defaults.removeObjectForKey(rate);
        EXPECT_EQ(field.text(), QStringLiteral("30")) << "the registered default again";

        ControlPresses::type(&field, QStringLiteral("45.5"));
        EXPECT_EQ(defaults.objectForKey(rate), QVariant(45.5));
        ASSERT_TRUE(defaults.synchronize());
        const quint64 saves = defaults.saveCount();
        for (const char *typed : {"fast", "inf", "nan", ""}) {
            ControlPresses::type(&field, QString::fromLatin1(typed));
            EXPECT_EQ(defaults.objectForKey(rate), QVariant(45.5)) << typed;
            EXPECT_EQ(field.text(), QStringLiteral("45.5")) << "the default shows again: " << typed;
        }
        ASSERT_TRUE(defaults.synchronize());
        EXPECT_EQ(defaults.saveCount(), saves) << "nothing was stored, so nothing was saved";
        bindings.setModel(nullptr);
    }
    ASSERT_TRUE(defaults.setObject(90.0, rate)) << "the adapter that is gone follows nothing";
    EXPECT_EQ(field.text(), QString());
}
