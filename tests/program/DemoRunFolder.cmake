# Included by the console demo's run scripts: a fresh work folder and an environment that
# points the program's data root, configuration and runtime folder into it, with no
# graphical platform chosen.

file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}/data" "${WORK}/config" "${WORK}/runtime")
set(ENV{KVEZO_DATA_ROOT} "${WORK}/data")
set(ENV{XDG_CONFIG_HOME} "${WORK}/config")
set(ENV{XDG_RUNTIME_DIR} "${WORK}/runtime")
unset(ENV{QT_QPA_PLATFORM})
