#include "platform/Loop.h"

#include <QCoreApplication>
