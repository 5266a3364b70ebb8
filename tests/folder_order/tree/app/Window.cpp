#include <QWidget>

#include "KvezoVersion.h"
#include "app/model/State.h"
