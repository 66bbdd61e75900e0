"""The application's factory meter presets (app/resources/<class> Presets),
read with Python's plistlib, for the seeds of the entries that read meter
settings and set documents."""
import glob
import os
import plistlib

RESOURCES = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "app", "resources")


def presets(class_name):
    """Every factory preset of the meter class, as dictionaries."""
    found = []
    for path in sorted(glob.glob(os.path.join(RESOURCES, class_name + " Presets", "*.plist"))):
        with open(path, "rb") as preset:
            found.append(plistlib.load(preset))
    return found


def every_class():
    """The meter classes that have factory presets."""
    folders = glob.glob(os.path.join(RESOURCES, "* Presets"))
    return sorted(os.path.basename(folder)[: -len(" Presets")] for folder in folders)


def default_set():
    with open(os.path.join(RESOURCES, "defaultSet.plist"), "rb") as stored:
        return plistlib.load(stored)


def write(folder, name, value, fmt=plistlib.FMT_BINARY):
    with open(os.path.join(folder, name), "wb") as seed:
        plistlib.dump(value, seed, fmt=fmt)


def write_presets(folder, class_names):
    """Each class's presets, binary and XML, as seeds."""
    for class_name in class_names:
        for index, preset in enumerate(presets(class_name)):
            write(folder, "%s-%d" % (class_name, index), preset)
            write(folder, "%s-%d.xml" % (class_name, index), preset, plistlib.FMT_XML)
