// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The shared texts through which every subsystem names tables, columns,
// send-job sections and versions. A text that two groups use stands twice.

#include <QString>

// Contact fields
inline const QString SFieldName = QStringLiteral("姓名");
inline const QString SFieldCompany = QStringLiteral("单位");
inline const QString SFieldCategory = QStringLiteral("类别");
inline const QString SFieldMobile = QStringLiteral("手机号码");

// Databases: the address book and the logs
inline const QString SDatabaseData = QStringLiteral("基础数据库");
inline const QString SDatabaseLogs = QStringLiteral("日志数据库");

// Tables
inline const QString STableFields = QStringLiteral("字段控制表");
inline const QString STableConstDirs = QStringLiteral("常量目录表");
inline const QString STableConsts = QStringLiteral("常量信息表");
inline const QString STableCards = QStringLiteral("名片信息表");
inline const QString STablePhrases = QStringLiteral("短语信息表");
inline const QString STableSmsSent = QStringLiteral("短信发送表");
inline const QString STableSmsReceived = QStringLiteral("短信接收表");
inline const QString STableOperations = QStringLiteral("系统操作表");
inline const QString STableSmsRecords = QStringLiteral("SMS记录表");
inline const QString STableReplies = QStringLiteral("短信回复表");
inline const QString STableMmsSent = QStringLiteral("彩信发送表");

// Title of the phrase search dialog
inline const QString SPhraseSearchTitle = QStringLiteral("检索常用短语");

// SMS send job: sections, keys and values
inline const QString SSmsMobiles = QStringLiteral("号码列表");      // section: numbers
inline const QString SSmsNames = QStringLiteral("姓名列表");        // section: names
inline const QString SSmsContents = QStringLiteral("内容列表");     // section: one text per number
inline const QString SSmsSettings = QStringLiteral("内容设置");     // section: job settings
inline const QString SSmsContent = QStringLiteral("消息内容");      // key: text
inline const QString SSmsType = QStringLiteral("短信类型");         // key: message type
inline const QString SSmsTypeAd = QStringLiteral("'广告短信'");     // value, SQL-quoted
inline const QString SSmsTypeTrade = QStringLiteral("'行业短信'");  // value, SQL-quoted
inline const QString SSmsMode = QStringLiteral("发送模式");         // key: send mode
inline const QString SSmsModeOneToMany = QStringLiteral("0");
inline const QString SSmsModeOneToOne = QStringLiteral("1");
inline const QString SSmsAtTime = QStringLiteral("定时时间");       // key: send time
inline const QString SSmsRequest = QStringLiteral("提交参数");      // section: the request
inline const QString SSmsBatchSize = QStringLiteral("分批大小");    // key: batch size
inline const QString SSmsDefaultBatch = QStringLiteral("200");
inline const QString SSmsState = QStringLiteral("处理状态");        // section: progress
inline const QString SSmsResult = QStringLiteral("处理结果");       // section: the last reply
inline const QString SSmsBatchCount = QStringLiteral("本批数量");   // key: this batch's size
inline const QString SSmsBatchIndex = QStringLiteral("当前批次");   // key: batches done
inline const QString SSmsSentCount = QStringLiteral("已发数量");    // key: sent so far
inline const QString SSmsSuccessCount = QStringLiteral("成功数量"); // key: successes
inline const QString SSmsProgress = QStringLiteral("发送进度");     // key: progress

// MMS send job
inline const QString SMmsMobiles = QStringLiteral("号码列表");
inline const QString SMmsNames = QStringLiteral("姓名列表");
inline const QString SMmsContent = QStringLiteral("彩信内容"); // key: the package file's full name
inline const QString SMmsSettings = QStringLiteral("内容设置");
inline const QString SMmsRequest = QStringLiteral("提交参数");
inline const QString SMmsState = QStringLiteral("处理状态");
inline const QString SMmsResult = QStringLiteral("处理结果");
inline const QString SMmsAtTime = QStringLiteral("定时时间");
inline const QString SMmsBatchSize = QStringLiteral("分批大小");
inline const QString SMmsDefaultBatch = QStringLiteral("200");
inline const QString SMmsBatchCount = QStringLiteral("本批数量");
inline const QString SMmsBatchIndex = QStringLiteral("当前批次");
inline const QString SMmsSentCount = QStringLiteral("已发数量");
inline const QString SMmsSuccessCount = QStringLiteral("成功数量");
inline const QString SMmsProgress = QStringLiteral("发送进度");

// The result of a sent row (SMS or MMS) written before its message is posted
// (a job writes every receiver's row first), kept until its request goes
// out: what a job cut off leaves for the receivers it never posted.
inline const QString SSentNotPosted = QStringLiteral("发送失败:发送中断");
// The result of a sent row (SMS or MMS) whose request was on its way when
// its job was cut off: the service may have taken it. It reads as failed
// wherever results are counted; a re-send names such rows before sending
// them again.
inline const QString SSentMayHaveArrived = QStringLiteral("发送失败:发送中断(可能已送达)");

// Common columns
inline const QString SColumnRecordId = QStringLiteral("记录编号");
inline const QString SColumnSubmitTime = QStringLiteral("提交时间");

// Versions: the schema of the database files, and this client
inline const QString SDatabaseVersion = QStringLiteral("1001");
inline const QString SClientVersion = QStringLiteral("1081");
