// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

#include <sndfile.h>

#include <cstddef>
#include <functional>
#include <vector>

// Writes a sound file through libsndfile: `frames` frames of `channels` channels, the
// sample of each frame and channel from `sample`; false when the file could not be written.
inline bool WriteSoundFile(const QString& path, int format, int rate, int channels, int frames,
                           const std::function<double(int frame, int channel)>& sample)
{
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = channels;
    info.format = format;
    SNDFILE* f = sf_open(path.toLocal8Bit().constData(), SFM_WRITE, &info);
    if (!f) {
        return false;
    }
    std::vector<double> data(static_cast<std::size_t>(frames) * static_cast<std::size_t>(channels));
    for (int i = 0; i < frames; ++i) {
        for (int c = 0; c < channels; ++c) {
            data[static_cast<std::size_t>(i) * static_cast<std::size_t>(channels) +
                 static_cast<std::size_t>(c)] = sample(i, c);
        }
    }
    const bool ok = sf_writef_double(f, data.data(), frames) == frames;
    sf_close(f);
    return ok;
}
