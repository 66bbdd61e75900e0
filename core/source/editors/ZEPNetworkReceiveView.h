#pragma once

class QWidget;
class ZEPAudioComponentInstance;

/*
    The network-receive unit's configuration form: the address (a local
    address, or the multicast group to join), the group's source (empty
    for any sender), UDP port, the interface the group is joined on (the
    default route's, or one of this machine's), channels, sample encoding
    and jitter depth (ms), with the depth in use beside it
    ("jitterDepthInUse": longer than the one chosen while the packets
    arriving need more). Shows the unit's configuration when made and
    writes a field (that field only) back to the unit as soon as it is
    edited (a text field when editing finishes), then shows the unit's
    configuration again: a value the unit refuses is put back to the
    unit's, and changes made to the unit meanwhile appear and are kept.
    Each control's object name is its configuration key. Below them, while
    the form is open, what arrives: a stream that disagrees with the
    encoding or channels, in words that say what to choose ("mismatch",
    shown only then), and the counts of packets played and refused and of
    underruns ("reception", one line wide enough for the largest counts
    from the start, for a sheet keeps the size it opened with). Main thread
    only.

    Hosts get it through the unit's configuration-view property, so no code
    is ever loaded from elsewhere: this file registers the form for the unit
    (ZEPAudioUnitViewRegistry), so the unit never includes it.
*/
namespace ZEPNetworkReceiveView {

// The factory the unit hands out: a new form for `unit`, a child of `parent`.
QWidget *make(ZEPAudioComponentInstance *unit, QWidget *parent);

} // namespace ZEPNetworkReceiveView
