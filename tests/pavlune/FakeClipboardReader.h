#pragma once

#include "platform/ClipboardReader.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

#include <optional>

// Reads the platform's own clipboard, as the real reader does when the text is there to be had;
// a failure set up for the next read is given instead.
class FakeClipboardReader : public platform::ClipboardReader {
public:
    platform::ClipboardText ReadText() override
    {
        using Outcome = platform::ClipboardText::Outcome;
        if (nextFailure) {
            const Outcome failure = *nextFailure;
            nextFailure.reset();
            return {failure, {}};
        }
        const QMimeData* data = QGuiApplication::clipboard()->mimeData();
        if (!data || !data->hasText())
            return {Outcome::NoText, {}};
        return {Outcome::Text, data->text()};
    }

    std::optional<platform::ClipboardText::Outcome> nextFailure;
};
