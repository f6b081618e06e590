// The folder-event stream's callback of the window controller: one refresh per batch.
#pragma once

#include <cstddef>

#include "platform/event_stream.h"

// Refreshes the lists of the controller that `info` designates (a QFViewController), once,
// whatever the batch holds; does nothing without `info`. Only `info` is looked at.
void monitorCallback(const platform::EventStream& stream, void* info, std::size_t numEvents,
                     const void* eventPaths, const platform::EventStreamEventFlags eventFlags[],
                     const platform::EventStreamEventId eventIds[]);
