// The operator's texts of the port map dialog, in one catalogue for Qt Linguist.
#pragma once

#include "captions.h"
#include "connectiontest.h"
#include "messages.h"

#include <QString>

namespace portmaptexts {

// The menu item keeps its caption (captions.h), so that it follows a change of language.
Caption menuAction();
QString title();
QString portColumn();
QString targetColumn();
QString kindColumn();
QString kindDefault();
QString kindDevice();
QString kindRtuOverTcp();
QString kindModbusTcp();
QString kindBadAddress();
QString mappingFor(int port);
QString useDevice();
QString deviceNameColumn();
QString makerColumn();
QString serialNumberColumn();
QString deviceColumn();
QString refreshDevices();
QString devicePath();
QString useNetwork();
QString networkKind();
QString rtuOverTcp();
QString modbusTcp();
QString host();
QString port();
QString useDefault(const QString &defaultDevice);
QString testConnection();
QString saveMapping();
QString close();
QString takesEffect();

QString testing(const QString &target);
// What a 测试连接 found, and what to do about it. target: the address or device tried; timeoutMs
// the patience of a network test; detail: the system's words where the outcome has no name.
QString outcome(ConnectionOutcome outcome, const QString &target, int timeoutMs, const QString &detail);
QString mapped(int port, const QString &target);
QString mappedToDefault(int port, const QString &defaultDevice);

// Boxes: what the dialog refuses to write, and an entry it could not write.
OperatorMessage noDevice();
OperatorMessage notADevicePath(const QString &path);
OperatorMessage badHost(const QString &host);
OperatorMessage badPort(const QString &port);
OperatorMessage portNeeded();
OperatorMessage writeFailed(const QString &entry, const QString &reason);

} // namespace portmaptexts
