/*
 * Finds an installed LV2 plugin through lilv, instantiates it and connects its ports to buffers
 * held by one heap-allocated Host, so that a caller can run it block by block. Loading connects
 * the control, atom and audio output ports once and then activates the plugin; each run connects
 * the audio inputs to the caller's channels, resets the atom buffers and processes the block. The
 * plugin keeps raw pointers into the Host, so its buffers must neither move nor be resized while
 * the instance lives.
 */
#include "support/LV2Peer.h"

#include <lilv/lilv.h>
#include <lv2/atom/atom.h>
#include <lv2/atom/util.h>
#include <lv2/core/lv2.h>
#include <lv2/urid/urid.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

constexpr quint32 smallestAtomBuffer = 65536;

// The symbols the plugin maps, numbered from 1 in the order asked.
struct SymbolMap
{
    std::map<std::string, LV2_URID> ids;
    std::vector<std::string> uris;

    // The first URI asked gets 1 and sits at uris[0], the next gets 2, and a repeated URI gets its
    // earlier number back. 0 is never handed out, as LV2 reserves it for "no id".
    LV2_URID map(const char *uri)
    {
        auto found = ids.find(uri);
        if (found != ids.end())
            return found->second;
        uris.emplace_back(uri);
        const auto id = LV2_URID(uris.size());
        ids.emplace(uri, id);
        return id;
    }
};

LV2_URID mapURI(LV2_URID_Map_Handle handle, const char *uri)
{
    return static_cast<SymbolMap *>(handle)->map(uri);
}

const char *unmapURID(LV2_URID_Unmap_Handle handle, LV2_URID urid)
{
    const auto *symbols = static_cast<SymbolMap *>(handle);
    // Ids are one higher than the vector's index; 0 or an id above the number mapped gives null.
    return urid >= 1 && urid <= symbols->uris.size() ? symbols->uris[urid - 1].c_str() : nullptr;
}

} // namespace

// Its members point at each other (the features at the maps, the maps at the symbols) and the
// plugin holds these addresses, so a Host must stay where it was made and not be copied or moved.
struct LV2Peer::Host
{
    LilvWorld *world = nullptr;
    LilvInstance *instance = nullptr;
    SymbolMap symbols;
    LV2_URID_Map map{&symbols, &mapURI};
    LV2_URID_Unmap unmap{&symbols, &unmapURID};
    LV2_Feature mapFeature{LV2_URID__map, &map};
    LV2_Feature unmapFeature{LV2_URID__unmap, &unmap};
    // One value per port of any kind, so a port's index is also its index here.
    std::vector<float> controls;
    std::vector<std::vector<float>> outputs;
    std::vector<quint32> audioInputs;
    // Atom ports: their index, whether the plugin writes them, and the buffer.
    struct Atoms
    {
        quint32 port;
        bool output;
        std::vector<quint64> buffer;
    };
    std::vector<Atoms> atoms;
    LV2_URID sequenceType = 0;
    LV2_URID chunkType = 0;

    ~Host()
    {
        // The instance goes before the world, since it was made from the world's plugin data.
        if (instance) {
            lilv_instance_deactivate(instance);
            lilv_instance_free(instance);
        }
        if (world)
            lilv_world_free(world);
    }

    // An empty sequence for an input, the whole room as a chunk for an output.
    void resetAtoms() noexcept
    {
        for (Atoms &a : atoms) {
            auto *sequence = reinterpret_cast<LV2_Atom_Sequence *>(a.buffer.data());
            if (a.output) {
                sequence->atom.type = chunkType;
                // An atom's size leaves out its own 8-byte header: a buffer of 8193 words is 65544
                // bytes, so the plugin is told 65536.
                sequence->atom.size = quint32(a.buffer.size() * sizeof(quint64) - sizeof(LV2_Atom));
            } else {
                sequence->atom.type = sequenceType;
                // Only the body's two fields count, with no events after them; a size of 0 would
                // not cover the body.
                sequence->atom.size = sizeof(LV2_Atom_Sequence_Body);
                sequence->body.unit = 0;
                sequence->body.pad = 0;
            }
        }
    }
};

LV2Peer::LV2Peer(std::unique_ptr<Host> host) noexcept : host_(std::move(host)) {}

// Defined here, where Host is complete, because the header only declares it and unique_ptr needs
// the full type to delete it.
LV2Peer::~LV2Peer() = default;

// Each early return drops the Host, whose destructor releases whatever had been made by then.
std::unique_ptr<LV2Peer> LV2Peer::load(const char *uri, double sampleRate, quint32 maxFrames, QString *why)
{
    auto host = std::make_unique<Host>();
    host->world = lilv_world_new();
    lilv_world_load_all(host->world);
    LilvNode *uriNode = lilv_new_uri(host->world, uri);
    const LilvPlugin *plugin = lilv_plugins_get_by_uri(lilv_world_get_all_plugins(host->world), uriNode);
    lilv_node_free(uriNode);
    if (!plugin) {
        *why = QStringLiteral("%1 is not installed").arg(QLatin1String(uri));
        return nullptr;
    }
    const LV2_Feature *features[] = {&host->mapFeature, &host->unmapFeature, nullptr};
    host->instance = lilv_plugin_instantiate(plugin, sampleRate, features);
    if (!host->instance) {
        *why = QStringLiteral("%1 did not instantiate").arg(QLatin1String(uri));
        return nullptr;
    }
    host->sequenceType = host->symbols.map(LV2_ATOM__Sequence);
    host->chunkType = host->symbols.map(LV2_ATOM__Chunk);

    LilvNode *audioClass = lilv_new_uri(host->world, LILV_URI_AUDIO_PORT);
    LilvNode *controlClass = lilv_new_uri(host->world, LILV_URI_CONTROL_PORT);
    LilvNode *atomClass = lilv_new_uri(host->world, LV2_ATOM__AtomPort);
    LilvNode *inputClass = lilv_new_uri(host->world, LILV_URI_INPUT_PORT);
    LilvNode *minimumSize = lilv_new_uri(host->world, "http://lv2plug.in/ns/ext/resize-port#minimumSize");
    LilvNode *optional = lilv_new_uri(host->world, LV2_CORE__connectionOptional);
    const quint32 ports = lilv_plugin_get_num_ports(plugin);
    // Lilv writes NaN for a port without a default, which becomes 0 below.
    std::vector<float> defaults(ports, 0.0f);
    lilv_plugin_get_port_ranges_float(plugin, nullptr, nullptr, defaults.data());
    // Sized once before the loop, so the addresses given to the plugin stay valid.
    host->controls.assign(ports, 0.0f);
    bool usable = true;
    for (quint32 p = 0; p < ports; ++p) {
        const LilvPort *port = lilv_plugin_get_port_by_index(plugin, p);
        const bool input = lilv_port_is_a(plugin, port, inputClass);
        if (lilv_port_is_a(plugin, port, audioClass)) {
            if (input) {
                host->audioInputs.push_back(p);
            } else {
                // Growing the outer vector moves the inner ones but not their heap storage, so
                // pointers already connected still hold.
                host->outputs.emplace_back(maxFrames, 0.0f);
                lilv_instance_connect_port(host->instance, p, host->outputs.back().data());
            }
        } else if (lilv_port_is_a(plugin, port, controlClass)) {
            host->controls[p] = std::isnan(defaults[p]) ? 0.0f : defaults[p];
            lilv_instance_connect_port(host->instance, p, &host->controls[p]);
        } else if (lilv_port_is_a(plugin, port, atomClass)) {
            quint32 size = smallestAtomBuffer;
            if (LilvNode *wanted = lilv_port_get(plugin, port, minimumSize)) {
                size = std::max(size, quint32(lilv_node_as_int(wanted)));
                lilv_node_free(wanted);
            }
            // Words of 64 bits keep the atoms 8-byte aligned, and the extra word covers a size
            // that is not a multiple of 8: 65537 bytes give 8193 words, or 65544 bytes.
            host->atoms.push_back({p, !input, std::vector<quint64>(size / sizeof(quint64) + 1, 0)});
        } else if (!lilv_port_has_property(plugin, port, optional)) {
            *why = QStringLiteral("%1 has a port of a kind this host does not give").arg(QLatin1String(uri));
            // The loop goes on instead of returning, so that the nodes are still freed below.
            usable = false;
        }
    }
    // The vectors above are complete: their buffers no longer move.
    for (Host::Atoms &a : host->atoms)
        lilv_instance_connect_port(host->instance, a.port, a.buffer.data());
    lilv_node_free(optional);
    lilv_node_free(minimumSize);
    lilv_node_free(inputClass);
    lilv_node_free(atomClass);
    lilv_node_free(controlClass);
    lilv_node_free(audioClass);
    if (!usable)
        return nullptr;
    lilv_instance_activate(host->instance);
    return std::unique_ptr<LV2Peer>(new LV2Peer(std::move(host)));
}

quint32 LV2Peer::audioInputs() const noexcept
{
    return quint32(host_->audioInputs.size());
}

void LV2Peer::run(const float *const *channels, quint32 channelCount, quint32 frames) noexcept
{
    // Four inputs fed two channels read 0, 1, 0, 1. The count is tested first, so the modulo never
    // divides by zero.
    for (std::size_t i = 0; i < host_->audioInputs.size() && channelCount > 0; ++i)
        lilv_instance_connect_port(host_->instance, host_->audioInputs[i],
                                   const_cast<float *>(channels[i % channelCount]));
    // Needed before every run, because the plugin overwrites the type and size of its output
    // atoms, which have to state the free room again.
    host_->resetAtoms();
    lilv_instance_run(host_->instance, frames);
}
