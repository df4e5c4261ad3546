#include "firebase/firestore/grpc/WatchListener.h"

#include "foundation/MainThread.h"

#include <QPointer>

#include <array>

namespace firebase::firestore {

namespace v1 = google::firestore::v1;

// Why a stream ended: the status it closed with (the numbers are gRPC's), or what the listener
// saw on it and ended it for.
enum class WatchListener::Ending : int {
    Ok = 0,
    Cancelled,
    Unknown,
    InvalidArgument,
    DeadlineExceeded,
    NotFound,
    AlreadyExists,
    PermissionDenied,
    ResourceExhausted,
    FailedPrecondition,
    Aborted,
    OutOfRange,
    Unimplemented,
    Internal,
    Unavailable,
    DataLoss,
    Unauthenticated,
    TargetRemovedWithCause,    // the server dropped the query, saying why
    TargetRemovedWithoutCause, // the server dropped the query; it may be listened to again
    ExistenceFilterMismatch,   // the held set is wrong: the target listens again from scratch
    NoAnswer,                  // nothing came within the answer timeout
};

namespace {

enum class Wait {
    Backoff, // the backoff's next delay; a network that comes back cuts it short
    Maximum, // the backoff's cap: the server asked for room, or the request itself is wrong
};
enum class Token {
    Cached, // the ID token held, if still valid
    Fresh,  // the server refused the token: a new one is fetched first
};
enum class Listener {
    Quiet, // the listener hears nothing of it
    Told,  // the request itself is wrong: the listener hears of it
};

// What follows the end of a stream. Whatever ended it, the stream is opened again after the wait,
// for as long as the listener lives. A failure the listener is told of reaches it once (until a
// snapshot reaches it again); the target then starts over without a resume token, so that its
// first consistent point is the listener's next snapshot even when nothing changed meanwhile.
// The backoff starts from its initial delay again when a stream the server answered ends, except
// after an existence-filter mismatch, so that a server that keeps answering that way meets a
// growing wait.
struct EndingRule {
    WatchListener::Ending ending;
    Wait wait;
    Token token;
    Listener listener;
};

using E = WatchListener::Ending;
// clang-format off
constexpr std::array kEndingRules{
    //         ending                        wait           token          listener
    EndingRule{E::Ok,                        Wait::Backoff, Token::Cached, Listener::Quiet},
    EndingRule{E::Cancelled,                 Wait::Backoff, Token::Cached, Listener::Quiet}, // by the server
    EndingRule{E::Unknown,                   Wait::Backoff, Token::Cached, Listener::Quiet},
    EndingRule{E::InvalidArgument,           Wait::Maximum, Token::Cached, Listener::Told},
    EndingRule{E::DeadlineExceeded,          Wait::Backoff, Token::Cached, Listener::Quiet},
    EndingRule{E::NotFound,                  Wait::Maximum, Token::Cached, Listener::Told},
    EndingRule{E::AlreadyExists,             Wait::Backoff, Token::Cached, Listener::Quiet},
    EndingRule{E::PermissionDenied,          Wait::Maximum, Token::Cached, Listener::Told},
    EndingRule{E::ResourceExhausted,         Wait::Maximum, Token::Cached, Listener::Quiet},
    EndingRule{E::FailedPrecondition,        Wait::Maximum, Token::Cached, Listener::Told},
    EndingRule{E::Aborted,                   Wait::Backoff, Token::Cached, Listener::Quiet},
    EndingRule{E::OutOfRange,                Wait::Maximum, Token::Cached, Listener::Told},
    EndingRule{E::Unimplemented,             Wait::Maximum, Token::Cached, Listener::Told},
    EndingRule{E::Internal,                  Wait::Backoff, Token::Cached, Listener::Quiet}, // or unreadable
    EndingRule{E::Unavailable,               Wait::Backoff, Token::Cached, Listener::Quiet},
    EndingRule{E::DataLoss,                  Wait::Maximum, Token::Cached, Listener::Told},
    EndingRule{E::Unauthenticated,           Wait::Backoff, Token::Fresh,  Listener::Quiet},
    EndingRule{E::TargetRemovedWithCause,    Wait::Maximum, Token::Cached, Listener::Told},
    EndingRule{E::TargetRemovedWithoutCause, Wait::Backoff, Token::Cached, Listener::Quiet},
    EndingRule{E::ExistenceFilterMismatch,   Wait::Backoff, Token::Cached, Listener::Quiet},
    EndingRule{E::NoAnswer,                  Wait::Backoff, Token::Cached, Listener::Quiet},
};
// clang-format on

constexpr bool inEndingOrder()
{
    for (std::size_t i = 0; i < kEndingRules.size(); ++i)
        if (static_cast<std::size_t>(kEndingRules[i].ending) != i)
            return false;
    return true;
}
static_assert(inEndingOrder() && kEndingRules.size() == static_cast<std::size_t>(E::NoAnswer) + 1,
              "one rule for every ending, in the order of the endings");

const EndingRule& ruleFor(WatchListener::Ending ending)
{
    return kEndingRules[static_cast<std::size_t>(ending)];
}

WatchListener::Ending endingFor(grpc::StatusCode code)
{
    const int value = static_cast<int>(code);
    return value >= 0 && value <= static_cast<int>(E::Unauthenticated) ? static_cast<E>(value) : E::Unknown;
}

} // namespace

WatchListener::WatchListener(Connection connection, QueryDefinition query, SnapshotCallback callback)
    : m_connection(std::move(connection)), m_callback(std::move(callback)), m_target(std::move(query), kTargetId),
      m_backoff(m_connection.options->backoff), m_retryTimer(*m_connection.options->clock),
      m_answerTimer(*m_connection.options->clock)
{
    connect(&m_retryTimer, &foundation::Timer::timeout, this, [this] { beginAttempt(); });
    m_answerTimer.setInterval(m_connection.options->answerTimeout);
    connect(&m_answerTimer, &foundation::Timer::timeout, this, [this] { handleNoAnswer(); });
}

WatchListener::~WatchListener()
{
    stop();
}

void WatchListener::start()
{
    foundation::assertMainThread();
    beginAttempt();
}

void WatchListener::stop()
{
    foundation::assertMainThread();
    m_stopped = true;
    m_retryTimer.stop();
    m_answerTimer.stop();
    m_stream.reset();
}

void WatchListener::networkCameBack()
{
    foundation::assertMainThread();
    if (m_stopped || !m_retryTimer.isActive() || !m_waitingForNetwork)
        return;
    m_retryTimer.stop();
    m_backoff.reset();
    beginAttempt();
}

void WatchListener::beginAttempt()
{
    if (m_stopped)
        return;
    m_stream.reset();
    m_answerTimer.stop();
    m_retryTimer.stop();
    const quint64 attempt = ++m_attempt;
    const GrpcBackendOptions& options = *m_connection.options;
    if (!options.useTls || !options.tokenProvider) {
        openStream(std::nullopt);
        return;
    }
    const bool fresh = m_needsFreshToken;
    options.tokenProvider(fresh, [self = QPointer<WatchListener>(this), attempt,
                                  fresh](std::optional<QString> token, std::optional<foundation::Error> error) {
        foundation::assertMainThread();
        if (!self || self->m_stopped || self->m_attempt != attempt)
            return;
        // A token that could not be fetched is a passing failure like a lost connection.
        if (error) {
            self->end(Ending::Unavailable);
            return;
        }
        if (fresh)
            self->m_needsFreshToken = false;
        self->openStream(token);
    });
}

void WatchListener::openStream(const std::optional<QString>& token)
{
    const Serializer& serializer = *m_connection.serializer;
    const GrpcBackendOptions& options = *m_connection.options;

    m_target.streamStarted();
    v1::ListenRequest request;
    request.set_database(serializer.databaseName());
    *request.mutable_add_target() = serializer.toTarget(m_target.query(), m_target.targetId(), m_target.resumeToken());

    ListenStream::Metadata metadata;
    if (!options.useTls)
        metadata.emplace_back("authorization", "Bearer owner");
    else if (token && !token->isEmpty())
        metadata.emplace_back("authorization", "Bearer " + token->toStdString());
    metadata.emplace_back("google-cloud-resource-prefix", serializer.databaseName());
    metadata.emplace_back("x-goog-request-params", "database=" + serializer.databaseName());

    ListenStream::Handlers handlers;
    handlers.onResponse = [this](const v1::ListenResponse& response) { handleResponse(response); };
    handlers.onClose = [this](const grpc::Status& status) { handleClose(status); };
    m_answered = false;
    m_stream = ListenStream::open(m_connection.channel, request, metadata, std::move(handlers));
    m_answerTimer.start();
}

void WatchListener::handleResponse(const v1::ListenResponse& response)
{
    foundation::assertMainThread();
    if (!m_answered) {
        m_answered = true;
        m_answerTimer.stop();
    }
    WatchTarget::Result result = m_target.apply(response, *m_connection.serializer);
    switch (result.outcome) {
    case WatchTarget::Outcome::None: return;
    case WatchTarget::Outcome::Snapshot: {
        m_failureReported = false;
        // Last thing done here: the callback may stop this listener.
        SnapshotCallback callback = m_callback;
        callback(std::move(result.snapshot), std::nullopt);
        return;
    }
    case WatchTarget::Outcome::Relisten: end(Ending::ExistenceFilterMismatch); return;
    case WatchTarget::Outcome::Reconnect: end(Ending::TargetRemovedWithoutCause); return;
    case WatchTarget::Outcome::Error: end(Ending::TargetRemovedWithCause, std::move(result.error)); return;
    }
}

void WatchListener::handleClose(const grpc::Status& status)
{
    foundation::assertMainThread();
    end(endingFor(status.error_code()),
        FirestoreError(static_cast<ErrorCode>(status.error_code()), QString::fromStdString(status.error_message())));
}

void WatchListener::handleNoAnswer()
{
    end(Ending::NoAnswer);
}

void WatchListener::end(Ending ending, std::optional<FirestoreError> error)
{
    m_stream.reset();
    m_answerTimer.stop();
    if (m_stopped)
        return;
    const EndingRule& rule = ruleFor(ending);
    if (m_answered && ending != Ending::ExistenceFilterMismatch)
        m_backoff.reset();
    m_answered = false;
    if (rule.token == Token::Fresh)
        m_needsFreshToken = true;
    if (rule.wait == Wait::Maximum)
        m_backoff.toMaximum();
    m_waitingForNetwork = rule.wait == Wait::Backoff;
    m_retryTimer.start(m_backoff.nextDelay());
    if (rule.listener == Listener::Quiet)
        return;
    m_target = WatchTarget(QueryDefinition(m_target.query()), kTargetId);
    if (m_failureReported || !error)
        return;
    m_failureReported = true;
    // Last thing done here: the callback may stop this listener.
    SnapshotCallback callback = m_callback;
    callback(std::nullopt, std::move(*error));
}

} // namespace firebase::firestore
