#pragma once

#include "application/ApplicationDelegate.h"
#include "meters/settings/ApplicationLists.h"
#include "meters/settings/Bundle.h"
#include "meters/settings/DefaultsKey.h"
#include "player/Player.h"
#include "stream/Stream.h"

#include "devices/ZEPAudioPlaythrough.h"
#include "foundation/observation/ZEPUserDefaults.h"
#include "graph/ZEPConductorAudioProcessor.h"
#include "support/EventLoopWait.h"
#include "support/MeterBalances.h"
#include "support/MeterLevels.h"
#include "support/TestToolSpawn.h"

#include <QEventLoop>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <array>
#include <memory>
#include <optional>
#include <string>
#include <vector>

/*
    What the meter window benchmarks feed their meters besides the virtual
    input's steady tone: a file that moves as programme material does,
    made at bench time by scripts/test/programme_material.py (pink noise
    under a tremolo and phrase dynamics, a chord with vibrato, gated band
    noise, a drum-like burst every 0.5 s; peak -3 dBFS, RMS about
    -24 dBFS), played by the program's own player. The player is the
    default input, as Preferences > Input makes it, and plays before the
    meters are made or their set opened, so the meters New Meter makes and
    the default set's meters read what it plays; the virtual input stays
    enabled, so the stream keeps its count of input lost on the way to the
    meters (a stall of the device threads shows there).

        programmematerial::Material material;
        material.make(folder, failure);
        programmematerial::preferThePlayer(defaults);   // before the launch
        programmematerial::play(*delegate, material, failure);
*/
namespace programmematerial {

// The file and its levels as the script measured them, by channel.
struct Material
{
    QString path;
    std::array<double, 2> peakDBFS{};
    std::array<double, 2> rmsDBFS{};
    double seconds = 0;

    // Writes a minute of the material into `folder`; false, with
    // `failure` set, when the script failed.
    bool make(const QTemporaryDir &folder, std::string &failure)
    {
        path = folder.filePath(QStringLiteral("programme.wav"));
        QProcess script;
        script.start(QStringLiteral("/usr/bin/python3"),
                     {TestTool::scriptPath(QStringLiteral("programme_material.py")), path, QStringLiteral("60")});
        if (!script.waitForFinished(120000) || script.exitStatus() != QProcess::NormalExit || script.exitCode() != 0) {
            failure = "the programme material could not be made: " + script.readAllStandardError().toStdString();
            return false;
        }
        const QJsonObject levels = QJsonDocument::fromJson(script.readAllStandardOutput()).object();
        const QJsonArray peaks = levels[QLatin1String("peak_dbfs")].toArray();
        const QJsonArray rms = levels[QLatin1String("rms_dbfs")].toArray();
        seconds = levels[QLatin1String("seconds")].toDouble();
        if (peaks.size() != 2 || rms.size() != 2 || !(seconds > 0)) {
            failure = "the programme material's script printed no levels";
            return false;
        }
        for (int channel = 0; channel < 2; ++channel) {
            peakDBFS.at(std::size_t(channel)) = peaks[channel].toDouble();
            rmsDBFS.at(std::size_t(channel)) = rms[channel].toDouble();
        }
        QFile raw(path + QStringLiteral(".f32"));
        const qint64 bytes = raw.size();
        samples.interleaved.resize(std::size_t(std::max<qint64>(bytes, 0)) / sizeof(float));
        if (!raw.open(QIODevice::ReadOnly) || bytes != qint64(seconds * samples.rate) * 2 * qint64(sizeof(float))
            || raw.read(reinterpret_cast<char *>(samples.interleaved.data()), bytes) != bytes) {
            failure = "the programme material's samples could not be read";
            return false;
        }
        return true;
    }

    meterlevels::Samples samples; // the file's, for the meters' offline twins
};

// The player enabled and the default input, as Preferences > Input sets
// them, and its song repeated; before the program launches.
inline bool preferThePlayer(ZEPUserDefaults &defaults)
{
    return defaults.setObject(true, DefaultsKey::playerEnabled)
           && defaults.setObject(QStringLiteral("player"), DefaultsKey::defaultInput)
           && defaults.setObject(QStringLiteral("one"), Player::Key::playerRepeatMode);
}

// Whether the stream gave the player's stereo bundle its channels (it does
// when it is made and at every build): without them, a meter that names
// its bundles by description ("left") finds another source's.
inline bool playerBundlesHaveChannels(const ApplicationDelegate &delegate)
{
    const auto bundle = delegate.lists().bundleForIdentifier(QStringLiteral("player_stereo"));
    return bundle && bundle->isAvailable() && bundle->countOfChannelIndexes() == 2;
}

// Plays the material from its start as a double click on its row in the
// playlist does, and waits until the player's bundles have their
// channels, so that meters made or opened after it read what it plays;
// false, with `failure` set, when that did not happen.
inline bool play(ApplicationDelegate &delegate, const Material &material, std::string &failure)
{
    Player *player = delegate.player();
    if (!player) {
        failure = "the program has no player";
        return false;
    }
    // Songs are read away from the main thread: play once the reading is in.
    auto answer = std::make_shared<std::optional<ZEPErrorRef>>();
    player->addURLs({QUrl::fromLocalFile(material.path)},
                    [answer](const std::vector<PlayerSongReader::Failure> &failures) {
                        *answer = failures.empty() ? nullptr : failures.front().error;
                    });
    if (!spinMainLoopUntil([answer] { return answer->has_value(); }, 10000) || answer->value_or(nullptr)) {
        failure = "the player could not take the programme material";
        return false;
    }
    player->doubleClick(int(player->songs().size()) - 1);
    if (!spinMainLoopUntil(
            [&] { return player->isPlaying(player->currentSong()) && playerBundlesHaveChannels(delegate); }, 10000)) {
        failure = "the player does not play the programme material into its bundles";
        return false;
    }
    return true;
}

// Empty when every level meter's trace reads the level of what the player
// played during a watch of `milliseconds` (meterlevels::ProgrammeWatch),
// and every power balance meter's trace the balance of what it played
// (meterbalances); else which does not, and what it reads.
inline std::string whyMissesTheMaterial(const ApplicationDelegate &delegate, const Material &material,
                                        int milliseconds = 3000)
{
    const auto stereo = delegate.lists().bundleForIdentifier(QStringLiteral("player_stereo"));
    const ZEPConductorAudioProcessor *conductor = delegate.player() ? delegate.player()->conductor() : nullptr;
    if (!stereo || stereo->countOfChannelIndexes() == 0 || !conductor)
        return "the player has no channels or no transport";
    const QList<quint64> channels = stereo->channelIndexes();
    std::vector<const Meter *> meters;
    for (const auto &meter : delegate.meters())
        meters.push_back(meter.get());
    meterlevels::ProgrammeWatch watch(meters);
    const double from = conductor->location();
    QEventLoop loop;
    QTimer look;
    QObject::connect(&look, &QTimer::timeout, &loop, [&watch] { watch.sample(); });
    look.start(2);
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    loop.exec();
    const double to = conductor->location();
    if (!(to > from))
        return "the player went back while the levels were watched";
    const quint64 first = *std::min_element(channels.begin(), channels.end());
    std::string why = watch.whyMisses(material.samples, first, from, to);
    for (const Meter *meter : meters)
        if (why.empty())
            why = meterbalances::whyMisses(*meter, material.samples, first,
                                           [conductor] { return conductor->location(); });
    return why;
}

} // namespace programmematerial
