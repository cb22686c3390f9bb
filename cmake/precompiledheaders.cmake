# Precompiled Qt headers for every C++ target of the tree, set here once instead of in each folder.
# Most of a small source file's compile time goes into reading the same Qt headers again; a few
# shared precompiled headers take about a quarter off the compiler's own time in a clean build (and
# half in the clang fuzz tree), though loading them adds system time. Included from the top-level
# CMakeLists.txt after the last add_subdirectory(); kt_use_precompiled_headers() walks every folder.
#
# A target sees only the Qt modules it links: one that reaches only Qt Core gets the Core headers,
# so a widget in src/modbus still fails to compile. The QtTest headers stay out: they read
# QT_TESTCASE_BUILDDIR, which Qt sets to each target's own build folder, and a precompiled header
# is only good where the macros it reads are defined as they were when it was made.
# A precompiled header is only good for compiles with its own flags: targets with options or Qt
# macros of their own (the fuzz tree's instrumented libraries) share one with their like, or go
# without when too few sources would use it.
#
# ccache caches nothing that reads a precompiled header unless it is told to be sloppy about it,
# and a tree's headers are not those of another worktree: under a ccache launcher the default is off.

set(kt_pch_default ON)
if(CMAKE_CXX_COMPILER_LAUNCHER MATCHES "ccache")
    set(kt_pch_default OFF)
endif()
option(KT_PCH "Precompile the common Qt headers" ${kt_pch_default})

set(KT_PCH_CORE_HEADERS
    <QtGlobal> <QObject> <QString> <QStringList> <QByteArray> <QList> <QHash> <QVariant>
    <QCoreApplication> <QTimer> <QElapsedTimer> <QDeadlineTimer> <QDateTime> <QRegularExpression>
    <QFile> <QFileInfo> <QDir> <QTemporaryDir> <QStandardPaths> <QProcess> <QPointer>
    <optional> <memory> <functional> <array> <cmath>)
set(KT_PCH_WIDGETS_HEADERS
    ${KT_PCH_CORE_HEADERS}
    <QEvent> <QPainter> <QScreen> <QApplication> <QWidget> <QAction> <QLabel> <QPushButton> <QLineEdit>
    <QComboBox> <QCheckBox> <QSpinBox> <QGroupBox> <QMenu> <QStatusBar> <QPlainTextEdit>
    <QVBoxLayout> <QHBoxLayout> <QScrollArea> <QScrollBar> <QStyle>)
# Below this many sources a group's own precompiled header costs more than it saves.
set(KT_PCH_MIN_SOURCES 4)

# Every buildsystem target defined in DIR and the folders below it.
function(kt_targets_below dir out)
    get_property(found DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
    get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
    foreach(subdir IN LISTS subdirs)
        kt_targets_below(${subdir} below)
        list(APPEND found ${below})
    endforeach()
    set(${out} ${found} PARENT_SCOPE)
endfunction()

# The Qt modules (Core, Gui, Widgets, ...) TARGET reaches through its libraries.
function(kt_qt_modules_of target out)
    set(seen)
    set(modules)
    set(pending ${target})
    while(pending)
        list(POP_FRONT pending item)
        if(item MATCHES "^\\$<LINK_ONLY:(.+)>$")
            set(item ${CMAKE_MATCH_1})
        endif()
        if(NOT TARGET ${item} OR item IN_LIST seen)
            continue()
        endif()
        list(APPEND seen ${item})
        get_target_property(aliased ${item} ALIASED_TARGET)
        if(aliased)
            list(APPEND pending ${aliased})
            continue()
        endif()
        if(item MATCHES "^Qt6?::(.+)$")
            list(APPEND modules ${CMAKE_MATCH_1})
        endif()
        get_target_property(imported ${item} IMPORTED)
        get_target_property(type ${item} TYPE)
        if(NOT imported AND NOT type STREQUAL "INTERFACE_LIBRARY")
            get_target_property(links ${item} LINK_LIBRARIES)
            if(links)
                list(APPEND pending ${links})
            endif()
        endif()
        get_target_property(links ${item} INTERFACE_LINK_LIBRARIES)
        if(links)
            list(APPEND pending ${links})
        endif()
    endwhile()
    list(REMOVE_DUPLICATES modules)
    set(${out} ${modules} PARENT_SCOPE)
endfunction()

function(kt_use_precompiled_headers)
    if(NOT KT_PCH)
        return()
    endif()
    kt_targets_below(${PROJECT_SOURCE_DIR} targets)
    set(groups)
    foreach(target IN LISTS targets)
        get_target_property(type ${target} TYPE)
        if(NOT type MATCHES "^(EXECUTABLE|STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY|OBJECT_LIBRARY)$")
            continue()
        endif()
        get_target_property(own ${target} PRECOMPILE_HEADERS)
        get_target_property(reused ${target} PRECOMPILE_HEADERS_REUSE_FROM)
        get_target_property(disabled ${target} DISABLE_PRECOMPILE_HEADERS)
        if(own OR reused OR disabled)
            continue()
        endif()
        get_target_property(sources ${target} SOURCES)
        list(FILTER sources INCLUDE REGEX "\\.(cpp|cxx|cc)$")
        list(LENGTH sources count)
        if(count EQUAL 0)
            continue()
        endif()

        kt_qt_modules_of(${target} modules)
        if("Widgets" IN_LIST modules)
            set(kind widgets)
            set(qt Qt6::Widgets)
        elseif("Core" IN_LIST modules)
            set(kind core)
            set(qt Qt6::Core)
        else()
            continue()
        endif()
        # Warnings do not change what a header compiles to; every other option and Qt macro does.
        get_target_property(options ${target} COMPILE_OPTIONS)
        if(NOT options)
            set(options)
        endif()
        list(FILTER options EXCLUDE REGEX "^-W")
        get_target_property(definitions ${target} COMPILE_DEFINITIONS)
        if(NOT definitions)
            set(definitions)
        endif()
        list(FILTER definitions INCLUDE REGEX "^QT_")
        string(SHA1 key "${kind}|${options}|${definitions}")
        string(SUBSTRING ${key} 0 8 key)
        if(NOT key IN_LIST groups)
            list(APPEND groups ${key})
            set(group_${key}_kind ${kind})
            set(group_${key}_qt ${qt})
            set(group_${key}_options ${options})
            set(group_${key}_definitions ${definitions})
            set(group_${key}_sources 0)
            set(group_${key}_targets)
        endif()
        math(EXPR group_${key}_sources "${group_${key}_sources} + ${count}")
        list(APPEND group_${key}_targets ${target})
    endforeach()

    set(stub ${PROJECT_BINARY_DIR}/kt_pch_stub.cpp)
    file(CONFIGURE OUTPUT ${stub} CONTENT "// The precompiled header's own object; nothing else.\n")
    foreach(key IN LISTS groups)
        if(group_${key}_sources LESS KT_PCH_MIN_SOURCES)
            continue()
        endif()
        set(owner kt_pch_${group_${key}_kind}_${key})
        add_library(${owner} STATIC EXCLUDE_FROM_ALL ${stub})
        set_target_properties(${owner} PROPERTIES AUTOMOC OFF AUTOUIC OFF AUTORCC OFF)
        target_link_libraries(${owner} PRIVATE ${group_${key}_qt})
        target_compile_options(${owner} PRIVATE ${group_${key}_options})
        target_compile_definitions(${owner} PRIVATE ${group_${key}_definitions})
        string(TOUPPER ${group_${key}_kind} kind)
        target_precompile_headers(${owner} PRIVATE ${KT_PCH_${kind}_HEADERS})
        foreach(target IN LISTS group_${key}_targets)
            target_precompile_headers(${target} REUSE_FROM ${owner})
        endforeach()
    endforeach()
endfunction()
