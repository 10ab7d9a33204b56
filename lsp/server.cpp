/*
 * Runs the server's side of the conversation: one loop reads a message, handles it fully and only
 * then reads the next. A message with an id is answered by a handler working on the compiled
 * document, and one without an id changes the open documents or the server's state. Edits only
 * mark diagnostics as due; they are published when the channel reports that it is idle. The
 * client's features, fixed by initialize, shape the later answers, and a failed write ends the
 * loop. The expected order is initialize, then requests and notifications, then shutdown and exit.
 */
#include "server.h"

#include "features.h"
#include "library/warnings.h"

#include <new>

#ifndef TAVO_VERSION
#define TAVO_VERSION "unknown"
#endif
#ifndef TAVO_MESSAGES_URL
#define TAVO_MESSAGES_URL ""
#endif

namespace tavo::lsp {

namespace {

// Changes may arrive as edited ranges instead of whole texts, which is why didChange needs the
// client's position encoding.
constexpr int TEXT_SYNC_INCREMENTAL = 2;
constexpr int MESSAGE_WARNING = 2;

using Handler = json (*)(const Request&);

// The requests about one open document, by method.
Handler document_handler(const std::string& method)
{
    // Each method here has its capability announced in initialize; a new entry needs one there
    // too, or clients will not know to ask for it.
    static const std::pair<const char*, Handler> handlers[] = {
        {"textDocument/hover", hover},
        {"textDocument/definition", definition},
        {"textDocument/references", references},
        {"textDocument/documentHighlight", document_highlight},
        {"textDocument/prepareRename", prepare_rename},
        {"textDocument/rename", rename},
        {"textDocument/documentSymbol", document_symbols},
        {"textDocument/completion", completion},
        {"textDocument/semanticTokens/full", semantic_tokens},
        {"textDocument/codeAction", code_actions},
    };
    for (const auto& [name, handler] : handlers)
        if (method == name)
            return handler;
    return nullptr;
}

// A null or fractional id is refused.
bool valid_id(const json& id) { return id.is_string() || id.is_number_integer(); }

} // namespace

// The initialization options on messages: "allMessages" (every message of
// the compiler, as NAME.ERR holds them), "warningsOff" (names of warnings
// not to give) and "lineEndNote": false (no warning on LF line ends, for
// clients that send LF whatever the file holds: Vim's ALE and vim-lsp).
tavo::PresentationOptions Server::presentation_options(const json& options)
{
    tavo::PresentationOptions presentation;
    presentation.all_messages = value_at(options, "/allMessages", false);
    // A value that is no array counts as an empty list. An entry that names no warning is logged
    // and skipped, so a typing error in the settings does not fail initialize. Such log messages
    // go out before the result of initialize, which is sent only after answer returns.
    const json off = value_at<json>(options, "/warningsOff", json::array());
    for (const json& name : off.is_array() ? off : json::array()) {
        if (name.is_string() && tavo::warning_named(name.get<std::string>()) != nullptr)
            presentation.warnings_off.insert(name.get<std::string>());
        else
            log("initializationOptions.warningsOff: " + name.dump() + " is no warning's name");
    }
    if (!value_at(options, "/lineEndNote", true))
        presentation.warnings_off.insert("line-ends");
    return presentation;
}

json Server::initialize(const json& params)
{
    // client_features returns a whole new struct, so it must be assigned before messages_url is
    // set, or the link would be overwritten.
    client_ = client_features(value_at<json>(params, "/capabilities", json::object()));
    client_.messages_url = value_at<std::string>(params, "/initializationOptions/messagesUrl", TAVO_MESSAGES_URL);
    documents_.set_presentation(presentation_options(value_at<json>(params, "/initializationOptions", json())));
    // The object form with prepareProvider is only for clients that declared prepareSupport; the
    // others get a plain true.
    json rename_provider = true;
    if (value_at(params, "/capabilities/textDocument/rename/prepareSupport", false))
        rename_provider = {{"prepareProvider", true}};
    json capabilities = {
        {"positionEncoding", encoding_name(client_.encoding)},
        {"textDocumentSync",
         {{"openClose", true}, {"change", TEXT_SYNC_INCREMENTAL}, {"save", {{"includeText", false}}}}},
        {"hoverProvider", true},
        {"definitionProvider", true},
        {"referencesProvider", true},
        {"documentHighlightProvider", true},
        {"renameProvider", rename_provider},
        {"documentSymbolProvider", true},
        {"completionProvider", {{"resolveProvider", false}}},
        {"semanticTokensProvider", {{"legend", semantic_tokens_legend()}, {"full", true}}},
        {"codeActionProvider", {{"codeActionKinds", json::array({"quickfix"})}}},
    };
    return {{"capabilities", capabilities}, {"serverInfo", {{"name", "tavo-lsp"}, {"version", TAVO_VERSION}}}};
}

// Returns the result or throws; dispatch turns the exception into an error response. The state
// checks come first, so a request at the wrong time is refused before its parameters are looked
// at.
json Server::answer(const std::string& method, const json& params)
{
    if (method == "initialize") {
        if (state_ != State::Uninitialized)
            throw RequestError(error_code::InvalidRequest, "initialize was already sent");
        json result = initialize(params);
        // The state changes only after initialize has returned. If that throws, the server stays
        // uninitialized and the client can send the request again.
        state_ = State::Running;
        return result;
    }
    if (state_ == State::Uninitialized)
        throw RequestError(error_code::ServerNotInitialized, "the first request must be initialize");
    if (state_ == State::ShutDown)
        throw RequestError(error_code::InvalidRequest, "the server is shut down: only exit may follow");
    if (method == "shutdown") {
        state_ = State::ShutDown;
        return nullptr;
    }
    // The method is looked up before the document, so an unknown method gets MethodNotFound even
    // if its parameters are unusable.
    Handler handler = document_handler(method);
    if (handler == nullptr)
        throw RequestError(error_code::MethodNotFound, "tavo-lsp does not know the method " + method);
    std::string uri = string_member(member(params, "textDocument"), "uri");
    Document& document = documents_.compiled(uri);
    return handler(Request{uri, document, params, client_});
}

void Server::notification(const std::string& method, const json& params)
{
    // This stands before the state check because exit must work in every state; run works out the
    // exit status from the state.
    if (method == "exit") {
        exit_ = true;
        return;
    }
    if (state_ != State::Running)
        return; // before initialize and after shutdown, notifications are dropped
    if (method == "textDocument/didOpen") {
        const json& item = member(params, "textDocument");
        std::string uri = string_member(item, "uri");
        if (!documents_.open(uri, integer_member(item, "version"), string_member(item, "text")))
            log("not opened, " + std::to_string(MAX_OPEN_DOCUMENTS) + " documents are open already: " + uri);
    } else if (method == "textDocument/didChange") {
        const json& item = member(params, "textDocument");
        documents_.change(string_member(item, "uri"), integer_member(item, "version"), member(params, "contentChanges"),
                          client_.encoding);
    } else if (method == "textDocument/didSave") {
        // Saving only marks the document, and run publishes later. A save of a document that is
        // not open is ignored.
        if (Document* document = documents_.find(string_member(member(params, "textDocument"), "uri")))
            document->diagnostics_due = true;
    } else if (method == "textDocument/didClose") {
        std::string uri = string_member(member(params, "textDocument"), "uri");
        if (documents_.find(uri) != nullptr) {
            documents_.close(uri);
            // An empty list replaces the diagnostics last sent, so the editor does not go on
            // showing messages for a closed document.
            send({{"jsonrpc", "2.0"},
                  {"method", "textDocument/publishDiagnostics"},
                  {"params", {{"uri", uri}, {"diagnostics", json::array()}}}});
        }
    }
    // Any other notification ($/cancelRequest, $/setTrace, initialized,
    // workspace/didChangeConfiguration, ...) needs nothing from this server.
}

// Bad messages are answered or logged here and the loop goes on. Where no usable id could be read,
// the error carries a null id.
void Server::dispatch(const std::string& body)
{
    json message;
    try {
        message = json::parse(body);
    } catch (const json::parse_error& e) {
        respond_error(nullptr, error_code::ParseError, std::string("the message is no JSON: ") + e.what());
        return;
    }
    // A JSON-RPC batch is an array, so it is refused here as well.
    if (!message.is_object() || (message.contains("method") && !message["method"].is_string())) {
        respond_error(nullptr, error_code::InvalidRequest, "a message must be an object with a string \"method\"");
        return;
    }
    if (!message.contains("method"))
        return; // a response: this server sends no requests
    const std::string method = message["method"].get<std::string>();
    const json params = message.value("params", json::object());
    // The presence of an id alone separates a request, which must get a response, from a
    // notification, which must not.
    bool request = message.contains("id");
    const json id = request ? message["id"] : json();
    if (request && !valid_id(id)) {
        respond_error(nullptr, error_code::InvalidRequest, "a request's id must be a number or a string");
        return;
    }
    try {
        // answer runs before send is entered, so if it throws, no result has gone out and the
        // error below is the single response to this id.
        if (request)
            send({{"jsonrpc", "2.0"}, {"id", id}, {"result", answer(method, params)}});
        else
            notification(method, params);
        return;
    } catch (const RequestError& e) {
        if (request)
            respond_error(id, e.code, e.what());
        else
            log(method + ": " + e.what());
    } catch (const json::exception& e) {
        // Exceptions of the JSON library that handlers let through, for example on a value of an
        // unexpected type, are reported as the client's parameters being wrong.
        if (request)
            respond_error(id, error_code::InvalidParams, e.what());
        else
            log(method + ": " + e.what());
    } catch (const std::bad_alloc&) {
        if (request)
            respond_error(id, error_code::InternalError, "out of memory");
        else
            log(method + ": out of memory");
    }
}

// Compiles before the diagnostics are collected, and clears the mark last, once they have been
// handed to send.
void Server::publish(const std::string& uri, Document& document)
{
    documents_.compile(uri, document);
    send({{"jsonrpc", "2.0"},
          {"method", "textDocument/publishDiagnostics"},
          {"params", diagnostics_of(uri, document, client_)}});
    document.diagnostics_due = false;
}

void Server::publish_due()
{
    // client_gone_ is tested for each document because a failed write during this loop sets it;
    // the remaining documents are then not compiled for nobody.
    for (auto& [uri, document] : documents_.all())
        if (document.diagnostics_due && !client_gone_)
            publish(uri, document);
}

// All output passes through here. After the first failed write nothing more is written, and run
// sees client_gone_ and stops.
void Server::send(const json& message)
{
    if (client_gone_)
        return;
    // Texts are the client's own (valid UTF-8) or the compiler's; anything
    // else would be replaced rather than end the server.
    if (!channel_.write(message.dump(-1, ' ', false, json::error_handler_t::replace)))
        client_gone_ = true;
}

void Server::respond_error(const json& id, int code, const std::string& message)
{
    send({{"jsonrpc", "2.0"}, {"id", id}, {"error", {{"code", code}, {"message", message}}}});
}

void Server::log(const std::string& message)
{
    send({{"jsonrpc", "2.0"},
          {"method", "window/logMessage"},
          {"params", {{"type", MESSAGE_WARNING}, {"message", "tavo-lsp: " + message}}}});
}

int Server::run()
{
    std::string body;
    while (!exit_ && !client_gone_) {
        // read is told whether diagnostics wait. They are published only on Idle, so several edits
        // read before that lead to one publication per document, of its latest text.
        bool due = false;
        for (const auto& [uri, document] : documents_.all())
            due = due || document.diagnostics_due;
        switch (channel_.read(body, due)) {
        case Channel::Result::Message: dispatch(body); break;
        // After a malformed read, body holds the complaint and not a message, so it becomes the
        // text of the error.
        case Channel::Result::Malformed: respond_error(nullptr, error_code::ParseError, body); break;
        case Channel::Result::Idle: publish_due(); break;
        case Channel::Result::Closed: // the client went away without shutdown and exit
            channel_.flush();
            return 1;
        }
    }
    channel_.flush();
    // Status 0 needs both shutdown and exit. Exit without shutdown, or a failed write that ended
    // the loop, gives 1.
    return exit_ && state_ == State::ShutDown ? 0 : 1;
}

} // namespace tavo::lsp
