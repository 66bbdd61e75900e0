#!/usr/bin/python3
"""The layer check against planted includes: each row of REFUSED, alone in
an otherwise empty tree, must be reported; every row of ACCEPTED together
must not. Bare Qt names are told by the installed Qt headers, as in the
check itself. The rows are cmake/Layers.txt's, which the build reads too."""

import pathlib
import sys
import tempfile
import unittest

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))
import check_layers  # noqa: E402

# (file below the repository, include line)
REFUSED = [
    # our folders in angle brackets
    ("core/source/foundation/A.h", "#include <devices/ZEPAudioHardware.h>"),
    ("core/source/ui/A.cpp", "#include <graph/ZEPAudioProcessor.h>"),
    ("core/source/units/A.cpp", "#include <editors/ZEPNetworkReceiveView.h>"),
    ("core/source/graph/A.cpp", "#include <meters/model/Meter.h>"),
    ("app/source/meters/model/A.cpp", "#include <meters/window/MeterWindow.h>"),
    ("app/source/meters/level/A.cpp", "#include <meters/spectrum/SpectrumMeter.h>"),
    # against the direction, quoted
    ("core/source/audio/A.cpp", '#include "graph/ZEPAudioProcessor.h"'),
    ("core/source/units/A.cpp", '#include "ui/application/ZEPApplication.h"'),
    ("core/source/units/A.cpp", '#include "editors/ZEPNetworkReceiveView.h"'),
    ("core/source/editors/A.cpp", '#include "devices/ZEPAudioHardware.h"'),
    ("core/source/processors/A.cpp", '#include "devices/ZEPAudioHardware.h"'),
    ("core/source/graph/A.cpp", '#include "processors/ZEPRemoveDCAudioProcessor.h"'),
    ("core/source/files/A.cpp", '#include "devices/ZEPAudioHardware.h"'),
    ("core/source/files/A.cpp", '#include "units/ZEPAudioComponent.h"'),
    ("core/source/graph/A.cpp", '#include "files/formats/ZEPAudioFileReader.h"'),
    ("core/source/files/A.cpp", "#include <QtGui/QImage>"),
    ("core/source/foundation/A.cpp", '#include "stream/Stream.h"'),
    ("app/source/widgets/A.cpp", '#include "meters/model/Meter.h"'),
    ("app/source/meters/window/A.cpp", '#include "meters/level/bars/LevelMeter.h"'),
    ("app/source/meters/level/A.cpp", '#include "stream/Stream.h"'),
    ("app/source/meters/window/A.cpp", '#include "meters/measure/LevelPipelineTrace.h"'),
    ("app/source/meters/filters/A.cpp", "#include <meters/measure/DialViewController.h>"),
    ("app/source/meters/measure/A.cpp", '#include "meters/level/needle/NeedleMeter.h"'),
    ("app/source/meters/measure/A.cpp", '#include "stream/Stream.h"'),
    # the MIDI layer stands on the devices and below, and nothing below it on it
    ("core/source/midi/A.cpp", '#include "units/ZEPAudioComponent.h"'),
    ("core/source/midi/A.cpp", '#include "ui/application/ZEPApplication.h"'),
    ("core/source/midi/A.cpp", "#include <QWidget>"),
    ("core/source/devices/A.cpp", '#include "midi/ZEPMIDIMessage.h"'),
    ("core/source/foundation/A.cpp", "#include <midi/ZEPMIDIController.h>"),
    ("core/source/network/A.cpp", '#include "audio/ZEPAudioBufferList.h"'),
    ("core/source/network/A.cpp", '#include "database/ZEPDatabase.h"'),
    ("core/source/database/A.cpp", '#include "network/ZEPNetworkPipe.h"'),
    ("core/source/database/A.cpp", "#include <QtGui/QImage>"),
    ("core/source/foundation/A.cpp", '#include "network/ZEPNetworkPipe.h"'),
    # the top-level order
    ("app/source/stream/A.cpp", '#include "application/ApplicationDelegate.h"'),
    ("app/source/stream/A.cpp", "#include <player/Player.h>"),
    ("app/source/player/A.cpp", '#include "preferences/PreferencesPanel.h"'),
    ("app/source/assistant/A.cpp", '#include "application/Analytics.h"'),
    ("app/source/assistant/A.cpp", '#include "preferences/PreferencesPanel.h"'),
    ("app/source/preferences/A.cpp", '#include "assistant/MeterAssistant.h"'),
    # Qt Gui, Widgets and OpenGL below ui, in every spelling
    ("core/source/foundation/A.cpp", "#include <QtWidgets/QWidget>"),
    ("core/source/foundation/A.cpp", "#include <QWidget>"),
    ("core/source/foundation/A.cpp", "#include <QMessageBox>"),
    ("core/source/audio/A.cpp", "#include <QtGui/QImage>"),
    ("core/source/audio/A.cpp", "#include <QColor>"),
    ("core/source/graph/A.cpp", "#include <QOpenGLFunctions>"),
    ("core/source/graph/A.cpp", "#include <QtOpenGL/QOpenGLBuffer>"),
    ("core/source/devices/A.cpp", "#include <QOpenGLWidget>"),
    ("core/source/devices/A.cpp", "#include <qwidget.h>"),
    ("core/source/units/A.cpp", "#include <qt6/QtWidgets/QWidget>"),
    ("core/source/units/A.cpp", "#include <QtWidgets>"),
    ("core/source/units/A.cpp", '#include "QtWidgets/QWidget"'),
    # spellings that would slip past a line-by-line reading
    ("core/source/foundation/A.cpp", "  #  include_next <QtGui/QPainter>"),
    ("core/source/foundation/A.cpp", "#include \\\n<QWidget>"),
    ("core/source/foundation/A.cpp", '#include "../devices/ZEPAudioHardware.h"'),
    ("app/source/application/A.cpp", '#include "./Analytics.h"'),
    ("core/source/foundation/A.cpp", '#include "ZEPError.h"'),
    # files outside the layers
    ("core/source/A.cpp", "#include <vector>"),
    ("core/source/scratch/A.cpp", "#include <vector>"),
    ("app/source/tools/A.cpp", '#include "meters/model/Meter.h"'),
    # the arrangement layer stands on files and below, and nothing below it on it
    ("core/source/arrangement/A.cpp", '#include "devices/ZEPAudioHardware.h"'),
    ("core/source/arrangement/A.cpp", '#include "units/ZEPAudioComponent.h"'),
    ("core/source/arrangement/A.cpp", '#include "processors/ZEPRemoveDCAudioProcessor.h"'),
    ("core/source/arrangement/A.cpp", "#include <QWidget>"),
    ("core/source/files/A.cpp", '#include "arrangement/ZEPAudioArrangementAsset.h"'),
    ("core/source/graph/A.cpp", "#include <arrangement/ZEPAudioArrangementAsset.h>"),
    # a comment between the directive and its path
    ("core/source/foundation/A.cpp", "#include /* why */ <QWidget>"),
    ("core/source/foundation/A.cpp", "# /**/ include <QtWidgets/QWidget>"),
    ("core/source/foundation/A.cpp", '#include /*\n*/ "devices/ZEPAudioHardware.h"'),
    # Qt modules a layer does not list, installed or not
    ("core/source/ui/A.cpp", "#include <QtPrintSupport/QPrinter>"),
    ("app/source/widgets/A.cpp", "#include <QPrinter>"),
    ("core/source/ui/A.cpp", "#include <QtSvgWidgets/QSvgWidget>"),
    ("app/source/application/A.cpp", "#include <QtQuick/QQuickItem>"),
    ("app/source/application/A.cpp", "#include <QtQuick>"),
    ("core/source/foundation/A.cpp", "#include <QtNetwork/QTcpSocket>"),
    ("core/source/audio/A.cpp", "#include <QLocalSocket>"),
    ("core/source/network/A.cpp", "#include <QUdpSocket>"),
    ("core/source/graph/A.cpp", "#include <QtConcurrent/QtConcurrentRun>"),
    ("core/source/devices/A.cpp", "#include <QtConcurrent>"),
    ("app/source/player/A.cpp", "#include <QLocalServer>"),
    # libraries a layer does not list
    ("core/source/foundation/A.cpp", "#include <sqlite3.h>"),
    ("core/source/foundation/A.cpp", "#include <alsa/asoundlib.h>"),
    ("core/source/foundation/A.cpp", "#include <jack/jack.h>"),
    ("core/source/foundation/A.cpp", "#include <avahi-client/client.h>"),
    ("core/source/network/A.cpp", "#include <sqlite3.h>"),
    ("core/source/audio/A.cpp", "#include <FLAC/stream_decoder.h>"),
    ("core/source/units/A.cpp", "#include <libavformat/avformat.h>"),
    ("app/source/widgets/A.cpp", "#include <sqlite3.h>"),
    # stray files of the application
    ("app/source/A.cpp", "#include <vector>"),
    ("app/source/meters/A.cpp", "#include <vector>"),
    # tests and benchmarks
    ("core/tests/audio/A.cpp", '#include "meters/model/Meter.h"'),
    ("core/tests/support/A.h", "#include <player/Player.h>"),
    ("core/tests/fuzz/A.cpp", "#include <QWidget>"),
    ("core/tests/audio/A.cpp", "#include <avahi-client/client.h>"),
    ("core/tests/audio/A.cpp", '#include "Helper.h"'),
    ("app/tests/meters/A.cpp", '#include "../support/MeterFixture.h"'),
    ("app/tests/fuzz/A.cpp", "#include <QWidget>"),
    ("bench/A.cpp", "#include <sqlite3.h>"),
    ("core/tests/fuzz/A.cpp", '#include "stream/Stream.h"'),
]

ACCEPTED = [
    ("core/source/foundation/A.cpp", "#include <QtCore/QString>"),
    ("core/source/foundation/A.cpp", "#include <QTimer>"),
    ("core/source/foundation/A.cpp", "#include <sys/mman.h>"),
    ("core/source/audio/A.cpp", '#include "foundation/system/ZEPError.h"'),
    ("core/source/audio/A.cpp", "#include <foundation/system/ZEPError.h>"),
    ("core/source/units/A.cpp", '#include "graph/ZEPAudioProcessor.h"'),
    ("core/source/processors/A.cpp", '#include "graph/ZEPAudioGenerator.h"'),
    ("core/source/processors/A.cpp", '#include "audio/ZEPKWeighting.h"'),
    ("core/source/files/A.cpp", '#include "graph/ZEPAudioProcessor.h"'),
    ("core/source/files/A.cpp", '#include "audio/ZEPAudioConverter.h"'),
    ("core/source/ui/A.cpp", "#include <QtWidgets/QWidget>"),
    ("core/source/ui/A.cpp", "#include <QOpenGLWidget>"),
    ("core/source/editors/A.cpp", '#include "units/ZEPAudioComponentInstance.h"'),
    ("core/source/editors/A.cpp", '#include "ui/application/ZEPAudioProcessorEditor.h"'),
    ("core/source/editors/A.cpp", "#include <QFormLayout>"),
    ("core/source/network/A.cpp", '#include "foundation/system/ZEPError.h"'),
    ("core/source/network/A.cpp", "#include <avahi-client/client.h>"),
    ("core/source/database/A.cpp", '#include "foundation/dispatch/ZEPDispatchQueue.h"'),
    ("core/source/database/A.cpp", "#include <sqlite3.h>"),
    ("app/source/widgets/A.cpp", '#include "editors/ZEPNetworkReceiveView.h"'),
    ("app/source/meters/model/A.cpp", '#include "meters/settings/Bundle.h"'),
    ("app/source/meters/level/A.cpp", '#include "meters/window/MeterWindow.h"'),
    ("app/source/meters/level/A.cpp", '#include "meters/level/bars/LevelMeter.h"'),
    ("app/source/meters/level/A.cpp", '#include "meters/measure/LevelPipelineTrace.h"'),
    ("app/source/meters/measure/A.cpp", '#include "meters/filters/FilteredMeterTrace.h"'),
    ("app/source/meters/measure/A.cpp", "#include <meters/window/MeterViewController.h>"),
    ("app/source/stream/A.cpp", '#include "meters/measure/LevelPipelineTrace.h"'),
    ("app/source/stream/A.cpp", '#include "meters/model/Meter.h"'),
    ("app/source/player/A.cpp", '#include "stream/Stream.h"'),
    ("app/source/preferences/A.cpp", "#include <player/Player.h>"),
    ("app/source/assistant/A.cpp", '#include "meters/level/bars/LevelMeter.h"'),
    ("app/source/application/A.cpp", '#include "assistant/MeterAssistant.h"'),
    ("app/source/application/A.cpp", '#include "preferences/PreferencesPanel.h"'),
    ("app/source/main.cpp", '#include "application/ApplicationDelegate.h"'),
    ("app/source/meters/README.md", "# meters: a note for the folder's readers"),
    ("core/source/midi/A.cpp", '#include "devices/ZEPAudioThread.h"'),
    ("core/source/midi/A.cpp", "#include <alsa/asoundlib.h>"),
    ("app/source/widgets/A.cpp", '#include "midi/ZEPMIDIController.h"'),
    ("core/source/arrangement/A.cpp", '#include "files/waveform/ZEPWaveform.h"'),
    ("core/source/arrangement/A.cpp", '#include "graph/ZEPAudioGenerator.h"'),
    ("core/source/arrangement/A.cpp", '#include "audio/ZEPAudioConverter.h"'),
    ("app/source/widgets/A.cpp", '#include "arrangement/ZEPAudioArrangementAsset.h"'),
    ("core/source/foundation/A.cpp", "#include /* why */ <QtCore/QString>"),
    ("core/source/foundation/A.cpp", '#define SEPARATOR "//"'),
    ("core/source/foundation/A.cpp", "#include <QtGlobal>"),
    ("core/source/devices/A.cpp", "#include <jack/jack.h>"),
    ("core/source/files/A.cpp", "#include <libavformat/avformat.h>"),
    ("app/source/application/A.cpp", "#include <QLocalSocket>"),
    ("app/source/application/A.cpp", "#include <QtNetwork/QLocalServer>"),
    ("core/tests/audio/A.cpp", '#include "support/AllocationCounter.h"'),
    ("core/tests/audio/A.cpp", "#include <gtest/gtest.h>"),
    ("core/tests/devices/A.cpp", "#include <jack/jack.h>"),
    ("core/tests/ui/A.cpp", "#include <QtTest/QTest>"),
    ("core/tests/support/B.h", "#include <QWidget>"),
    ("core/tests/support/B.cpp", '#include "B.h"'),
    ("core/tests/fuzz/A.cpp", '#include "support/AllocationCounter.h"'),
    ("app/tests/meters/A.cpp", '#include "support/MeterFixture.h"'),
    ("app/tests/meters/A.cpp", '#include "meters/level/bars/LevelMeter.h"'),
    ("app/tests/fuzz/A.cpp", '#include "support/MeterSettingsFuzz.h"'),
    ("bench/A.cpp", "#include <benchmark/benchmark.h>"),
    ("bench/A.cpp", '#include "meters/level/bars/LevelMeter.h"'),
    ("bench/A.cpp", '#include "support/LV2Peer.h"'),
]


class CheckLayersTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.qt_headers = check_layers.qt_headers_folder()
        if cls.qt_headers is None:
            raise unittest.SkipTest("no Qt 6 headers")

    def check(self, rows):
        with tempfile.TemporaryDirectory() as folder:
            repository = pathlib.Path(folder)
            for number, (path, line) in enumerate(rows):
                file = repository / path
                file.parent.mkdir(parents=True, exist_ok=True)
                # Several accepted rows may share a file.
                with file.open("a", encoding="utf-8") as out:
                    out.write(f"{line}\n// row {number}\n")
            return check_layers.check(repository, self.qt_headers)

    def test_each_planted_include_is_refused(self):
        for path, line in REFUSED:
            with self.subTest(path=path, line=line):
                problems = self.check([(path, line)])
                self.assertEqual(len(problems), 1, problems)
                self.assertTrue(problems[0].startswith(path), problems)

    def test_includes_along_the_layers_are_accepted(self):
        self.assertEqual(self.check(ACCEPTED), [])

    def test_every_layer_stands_on_rows_of_the_table(self):
        table = check_layers.read_table()
        keys = [layer.key for layer in table.layers]
        for layer in table.layers:
            for entry in layer.stands_on:
                with self.subTest(layer=layer.key, entry=entry):
                    self.assertTrue(any(check_layers.fnmatch.fnmatchcase(key, entry) for key in keys), entry)
            if layer.key.startswith("core/source/"):
                # The build makes each framework layer's include root of these.
                self.assertTrue(all(entry.startswith("core/source/") for entry in layer.stands_on), layer)
            for library in layer.libraries:
                self.assertIn(library, set(table.headers.values()), layer)

    def test_the_check_fails_without_the_qt_headers(self):
        self.assertEqual(len(check_layers.check(pathlib.Path("/nonexistent"), None)), 1)


if __name__ == "__main__":
    unittest.main()
