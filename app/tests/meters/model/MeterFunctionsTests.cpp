/*
 * Checks the meters' free functions for band frequencies, text sizes and analysis windows by
 * calling them directly. Tables and sizes are held against fixed values. Windows are held against
 * references computed by a script at two lengths, then against four-point examples small enough to
 * work out by hand.
 */
#include "meters/model/MeterFunctions.h"

#include "support/TestTool.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

TEST(MeterFunctions, BandTablesAreSharedAndExact)
{
    // Equal addresses show that each call returns a reference to one table, not a fresh copy.
    EXPECT_EQ(&thirdOctaveBandFrequencies(), &thirdOctaveBandFrequencies());
    EXPECT_EQ(&criticalBandFrequencies(), &criticalBandFrequencies());
    EXPECT_EQ(twoThirdOctaveBandFrequencies().size(), 15);
    EXPECT_EQ(thirdOctaveBandFrequencies().size(), 31);
    EXPECT_EQ(criticalBandFrequencies().size(), 25);
    EXPECT_EQ(thirdOctaveBandFrequencies()[2], 31.5);
    EXPECT_EQ(twoThirdOctaveBandFrequencies().back(), 16000);
    EXPECT_EQ(criticalBandFrequencies()[5], 570);
    // Every second third-octave centre from 25 Hz.
    for (qsizetype i = 0; i < 15; ++i)
        EXPECT_EQ(twoThirdOctaveBandFrequencies()[i], thirdOctaveBandFrequencies()[1 + 2 * i]);

    EXPECT_EQ(pointSizeForSizeName(QStringLiteral("small")), 13);
    EXPECT_EQ(pointSizeForSizeName(QStringLiteral("medium")), 17);
    EXPECT_EQ(pointSizeForSizeName(QStringLiteral("large")), 23);
    // Names match by exact case, and an unknown or empty name gives 0, not a default size.
    EXPECT_EQ(pointSizeForSizeName(QStringLiteral("Medium")), 0);
    EXPECT_EQ(pointSizeForSizeName(QString()), 0);
}

TEST(MeterFunctions, WindowsMatchScipy)
{
    const char *names[] = {"hanning", "hamming",        "gaussian",        "bartlett", "bartlettHanning", "blackman",
                           "nuttall", "blackmanHarris", "blackmanNuttall", "flatTop",  "bohman"};
    QJsonArray requests;
    for (const char *name : names)
        for (int n : {8, 1024})
            requests.append(QJsonArray{QString::fromLatin1(name), n});
    const QJsonArray references = QJsonDocument::fromJson(TestTool::script(QStringLiteral("analysis_windows.py"), {},
                                                                           QJsonDocument(requests).toJson()))
                                      .array();
    // Output that is not valid JSON parses to an empty array, so this stops the test before the
    // loop compares against missing references.
    ASSERT_EQ(references.size(), requests.size());
    for (qsizetype r = 0; r < requests.size(); ++r) {
        const QString name = requests[r].toArray()[0].toString();
        const auto n = std::size_t(requests[r].toArray()[1].toInt());
        // The extra element holds a value no window produces, so a write past `n` shows up.
        std::vector<float> window(n + 1, -99.0f);
        fillWindowFunction(window.data(), name, n);
        EXPECT_EQ(window[n], -99.0f) << "writes no further than the count";
        const QJsonArray expected = references[r].toArray();
        for (std::size_t i = 0; i < n; ++i)
            ASSERT_NEAR(window[i], expected[qsizetype(i)].toDouble(), 2e-6)
                << name.toStdString() << " N=" << n << " i=" << i;
    }
}

TEST(MeterFunctions, WindowsOfTheWorkedExamples)
{
    // At four points the divisors show: "hanning" is 0.5 - 0.5 cos(2πi/4), which peaks at i = 2
    // and does not return to 0, while "bartlett" divides by 3 and is symmetric. "Hanning" is an
    // unknown name, as case counts, and gives all ones like "rectangular".
    struct Case
    {
        const char *name;
        std::vector<float> expected;
    } cases[] = {
        {"hanning", {0, 0.5f, 1, 0.5f}},
        {"hamming", {0.53836f - 0.46164f, 0.53836f, 1, 0.53836f}},
        {"triangular", {0.5f, 1, 0.5f, 0}},
        {"bartlett", {0, 2.0f / 3, 2.0f / 3, 0}},
        {"gaussian", {std::exp(-3.125f), std::exp(-0.78125f), 1, std::exp(-0.78125f)}},
        {"rectangular", {1, 1, 1, 1}},
        {"Hanning", {1, 1, 1, 1}},
    };
    for (const auto &c : cases) {
        std::vector<float> window(4);
        fillWindowFunction(window.data(), QString::fromLatin1(c.name), 4);
        for (std::size_t i = 0; i < 4; ++i)
            EXPECT_NEAR(window[i], c.expected[i], 1e-6) << c.name << " " << i;
    }
    float untouched = 5;
    // A count of 0 must write nothing, not even the first element.
    fillWindowFunction(&untouched, QStringLiteral("hanning"), 0);
    EXPECT_EQ(untouched, 5);
    std::vector<float> flatTop(4);
    fillWindowFunction(flatTop.data(), QStringLiteral("flatTop"), 4);
    // Index 2 is the centre of four points, where every cosine term adds with its full weight, so
    // the peak is the plain sum of the coefficients, about 4.64.
    EXPECT_NEAR(flatTop[2], 1 + 1.93 + 1.29 + 0.388 + 0.0322, 1e-5) << "flat top is not normalised";
}
