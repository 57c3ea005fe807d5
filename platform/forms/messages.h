#pragma once
// Qt's messages (warnings and the like) of an application object that the
// plug-in made: written to standard error as Qt writes them, but so that a
// reader that has gone never raises SIGPIPE in the host.
namespace messages {
void sendToStandardError();
} // namespace messages
