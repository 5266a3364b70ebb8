#pragma once
// Local stream sockets named by a path of any length. A socket address holds at most 107
// bytes of path, and a user's runtime folder may be longer than leaves room for the
// socket's name; so a socket is bound and reached through a descriptor of its folder
// (/proc/self/fd/N/NAME): its file keeps its name in its folder, whose own checks stay
// as they are. Qt-free.

#include <string>

// Whether a local socket can be bound or reached at `path`: its name is not empty and fits
// a socket address behind its folder's descriptor.
bool LocalSocketFits(const std::string& path);
// bind(2) and connect(2) of the local socket `fd` to `path`: 0, or -1 with errno set (a
// connect interrupted by a signal is made again).
int BindLocalSocket(int fd, const std::string& path);
int ConnectLocalSocket(int fd, const std::string& path);
