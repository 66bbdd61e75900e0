#include "support/JACKFeeder.h"

#include <jack/jack.h>

#include <cmath>

JACKFeeder::JACKFeeder(const QByteArray &server, Signal signal) : signal_(signal)
{
    client_ =
        jack_client_open("feeder", jack_options_t(JackNoStartServer | JackServerName), nullptr, server.constData());
    if (!client_)
        return;
    port_ = jack_port_register(client_, "out", JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
    rate_ = double(jack_get_sample_rate(client_));
    jack_set_process_callback(client_, &JACKFeeder::process, this);
    jack_set_xrun_callback(
        client_,
        [](void *self) {
            static_cast<JACKFeeder *>(self)->xruns_.fetch_add(1, std::memory_order_relaxed);
            return 0;
        },
        this);
    jack_on_shutdown(
        client_, [](void *self) { static_cast<JACKFeeder *>(self)->shutDown_.store(true, std::memory_order_release); },
        this);
    jack_activate(client_);
}

JACKFeeder::~JACKFeeder()
{
    if (client_ && !serverWentAway())
        jack_client_close(client_);
}

bool JACKFeeder::setBlockSize(std::uint32_t frames)
{
    return jack_set_buffer_size(client_, frames) == 0;
}

bool JACKFeeder::connect(const char *destination)
{
    return link("feeder:out", destination);
}

bool JACKFeeder::link(const char *source, const char *destination)
{
    return jack_connect(client_, source, destination) == 0;
}

QStringList JACKFeeder::connections(const char *port) const
{
    QStringList names;
    const char **found = jack_port_get_all_connections(client_, jack_port_by_name(client_, port));
    for (const char **name = found; name && *name; ++name)
        names.append(QString::fromUtf8(*name));
    jack_free(static_cast<void *>(found));
    return names;
}

int JACKFeeder::process(std::uint32_t frames, void *self)
{
    auto *feeder = static_cast<JACKFeeder *>(self);
    auto *out = static_cast<float *>(jack_port_get_buffer(feeder->port_, frames));
    std::uint64_t frame = feeder->frame_.load(std::memory_order_relaxed);
    for (std::uint32_t i = 0; i < frames; ++i, ++frame)
        out[i] = feeder->signal_ == Signal::Ramp
                     ? float(frame + 1)
                     : amplitude * float(std::sin(2.0 * M_PI * frequency * double(frame) / feeder->rate_));
    feeder->frame_.store(frame, std::memory_order_relaxed);
    return 0;
}
