/*
 * Turns each listener callback into a ListenerCall and appends it to calls through Record, which
 * then runs the after hook on the stored entry. Each callback starts from Named, which sets the
 * name and the owner pointer (left null for Start, Stop and the two job callbacks). It then fills
 * only the fields that callback carries, so the rest keep their defaults of zero, null and empty.
 * Byte arguments go through SetBytes, so a test can tell a null pointer from an empty buffer.
 */
#include "support/recording_listener.h"

#include <utility>

namespace korvath_test {

using Talvik::Data;

ListenerCall ListenerCall::Named(std::string what, const void* owner) {
    ListenerCall call;
    call.what = std::move(what);
    call.owner = owner;
    return call;
}

// A null text sets nullBytes and leaves bytes as Named left it, empty. Otherwise exactly length
// bytes are copied, zero bytes included. A non-null text of length 0 therefore gives empty bytes
// with nullBytes false.
void ListenerCall::SetBytes(const char* text, int length) {
    nullBytes = text == nullptr;
    if (text != nullptr)
        bytes.assign(text, length);
}

// The call is stored before after runs, so a hook that stops the loop or checks calls already
// finds it there. The reference after gets points into calls, so it is only good until the next
// call is recorded.
void RecordingListener::Record(ListenerCall call) {
    calls.push_back(std::move(call));
    if (after)
        after(calls.back());
}

void RecordingListener::Start() {
    Record(ListenerCall::Named("Start"));
}

void RecordingListener::Stop() {
    Record(ListenerCall::Named("Stop"));
}

void RecordingListener::OnServerSVar(int id, Data& data, unsigned int connectionId,
                                     Talvik::Server* server) {
    ListenerCall call = ListenerCall::Named("ServerSVar", server);
    call.id = id;
    call.connectionId = connectionId;
    call.data = data;
    Record(std::move(call));
}

void RecordingListener::OnServerBinary(int id, const char* bytes, int length,
                                       unsigned int connectionId, Talvik::Server* server) {
    ListenerCall call = ListenerCall::Named("ServerBinary", server);
    call.id = id;
    call.connectionId = connectionId;
    call.SetBytes(bytes, length);
    Record(std::move(call));
}

void RecordingListener::OnClientBinary(int id, const char* bytes, int length,
                                       Talvik::Client* client) {
    ListenerCall call = ListenerCall::Named("ClientBinary", client);
    call.id = id;
    call.SetBytes(bytes, length);
    Record(std::move(call));
}

void RecordingListener::OnServerConnect(unsigned int connectionId, Talvik::Server* server) {
    ListenerCall call = ListenerCall::Named("ServerConnect", server);
    call.connectionId = connectionId;
    Record(std::move(call));
}

void RecordingListener::OnServerClose(unsigned int connectionId, Talvik::Server* server) {
    ListenerCall call = ListenerCall::Named("ServerClose", server);
    call.connectionId = connectionId;
    Record(std::move(call));
}

void RecordingListener::OnClientSVar(int id, Data& data, Talvik::Client* client) {
    ListenerCall call = ListenerCall::Named("ClientSVar", client);
    call.id = id;
    call.data = data;
    Record(std::move(call));
}

void RecordingListener::OnClientConnect(Talvik::Client* client) {
    Record(ListenerCall::Named("ClientConnect", client));
}

void RecordingListener::OnClientFaild(Talvik::Client* client) {
    Record(ListenerCall::Named("ClientFaild", client));
}

void RecordingListener::OnClientClose(Talvik::Client* client) {
    Record(ListenerCall::Named("ClientClose", client));
}

void RecordingListener::OnHttpServer(const char* request, int length, unsigned int connectionId,
                                     Talvik::HttpServer* server) {
    ListenerCall call = ListenerCall::Named("HttpServer", server);
    call.connectionId = connectionId;
    call.SetBytes(request, length);
    Record(std::move(call));
}

void RecordingListener::OnThreadFunResult(int funId, int callerId, Data userData, const char* reply,
                                          int length) {
    // Job callbacks carry no owner object, so owner stays null; id holds the job id and callerId
    // the caller's id.
    ListenerCall call = ListenerCall::Named("ThreadFunResult");
    call.id = funId;
    call.callerId = callerId;
    // userData arrives by value, so it is moved into the record rather than copied again.
    call.data = std::move(userData);
    call.SetBytes(reply, length);
    Record(std::move(call));
}

void RecordingListener::OnThreadFunError(int funId, int callerId, Data userData, int error) {
    ListenerCall call = ListenerCall::Named("ThreadFunError");
    call.id = funId;
    call.callerId = callerId;
    call.code = error;
    call.data = std::move(userData);
    Record(std::move(call));
}

// The names in call order, such as {"Start", "ClientConnect", "Stop"}, so a test can compare a
// whole sequence in one assertion.
std::vector<std::string> RecordingListener::Names() const {
    std::vector<std::string> names;
    for (const ListenerCall& call : calls)
        names.push_back(call.what);
    return names;
}

}  // namespace korvath_test
