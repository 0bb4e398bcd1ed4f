// The messages between the application and the network queue program: the packet types and
// the keys each carries. "Out" messages are sent by the application, "in" ones by the queue.
// A key a message does not carry reads as an invalid value (false, 0 or empty).
#pragma once
#include <QString>

namespace QueueMessage
{

enum Type : int {
    // 0 marks an invalid packet and is never sent.
    Invalid = 0,
    SubmitJobs = 27,           // out: Key::Jobs (list of "QueueJobExtended"), Key::ExtendedJob (true)
    SubmitJobsAnswer = 28,     // in: Key::Accepted
    Login = 29,                // out: nothing
    LoginAnswer = 30,          // in: Key::ProtocolVersion, Key::HasMaster
    SessionStart = 43,         // in: the application becomes the realtime session master
    SessionMasterAddress = 44, // out: Key::Host (IPv4 text, empty when none), Key::Port (int),
                               // Key::Secret (the session's slaves prove themselves with it)
    SessionLoading = 45,       // in: the slaves load the session scene
    SessionEnd = 46,           // out: the user ends the session
    SessionStopped = 47,       // in: the queue stopped the session
    SessionFailed = 48,        // in: Key::Error
    ClusterListRequest = 51,   // out: nothing
    ClusterList = 52,          // in: Key::Clusters, Key::ClusterCores (per cluster, by position)
};

namespace Key
{
inline constexpr char Jobs[] = "jobs";
inline constexpr char ExtendedJob[] = "extendedJob";
inline constexpr char Accepted[] = "accepted";
inline constexpr char ProtocolVersion[] = "protocol_version";
inline constexpr char HasMaster[] = "has_master";
inline constexpr char Host[] = "host";
inline constexpr char Port[] = "port";
// The session secret as 64 hexadecimal digits; it travels only over the user's own local link.
inline constexpr char Secret[] = "secret";
inline constexpr char Error[] = "error";
inline constexpr char Clusters[] = "clusters";
inline constexpr char ClusterCores[] = "clusterCores";
} // namespace Key

// The registered type name of a job inside Key::Jobs.
inline constexpr char JobTypeName[] = "QueueJobExtended";
// A queue that answers the login with an older protocol cannot take our jobs.
inline constexpr int MinimumProtocolVersion = 5;

// The socket the queue program listens on.
inline constexpr char ServerName[] = "VISTREL_LOCAL_TRAY_SERVER";
// Names another socket for the queue (tests point it into a scratch folder).
inline constexpr char ServerPathVariable[] = "VISTREL_QUEUE_SOCKET";

// The queue's socket path: the variable's value when set, otherwise ServerName in this user's
// runtime folder.
QString serverPath();

} // namespace QueueMessage
