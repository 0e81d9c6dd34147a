// Every text the window shows, in one place.
#pragma once

#include <QString>

namespace texts {

inline const QString AppTitle = QStringLiteral("Вельтарин - Клиент");

// Static labels and buttons.
inline const QString Label2 = QStringLiteral("Статус игры");
inline const QString Label4 = QStringLiteral("Ваше поле");
inline const QString Label5 = QStringLiteral("Поле противника");
inline const QString Label1 = QStringLiteral("IP сервера");
inline const QString Label3 = QStringLiteral("Состояние соединения");
inline const QString CmdGame = QStringLiteral("Игра");
inline const QString CmdConnect = QStringLiteral("Соединиться");
inline const QString CmdDisconnect = QStringLiteral("Разъединиться");

// A private-network address; the player types the real one.
inline const QString DefaultServerAddress = QStringLiteral("192.168.0.2");

// The game line, lblGame.
inline const QString PlaceShips = QStringLiteral("Располагайте корабли");
inline const QString AllShipsPlaced = QStringLiteral("Вы расположили все корабли! Начинайте игру!");
inline const QString GameStarted = QStringLiteral("Игра начата");
inline const QString YourMove = QStringLiteral("Ваш ход");
inline const QString WaitForOpponent =
    QStringLiteral("Подождите когда противник расставит корабли!");
inline const QString OpponentMissed = QStringLiteral("Противник промазал. Ваш ход");
inline const QString OpponentWounded =
    QStringLiteral("Противник ранил вас. Противник ходит еще раз");
inline const QString OpponentSank =
    QStringLiteral("Противник уничтожил ваш корабль. Противник ходит еще раз");
inline const QString YouWounded = QStringLiteral("Вы ранили противника. Ходите еще раз!");
inline const QString YouSank = QStringLiteral("Вы уничтожили корабль противника. Ходите еще раз!");
inline const QString YouMissed = QStringLiteral("Вы промазали. Ход переходит к противнику!");
// The win text is WinPrefix + NumberText(ShotCount) + WinSuffix: two blanks before the digits.
inline const QString WinPrefix = QStringLiteral("Вы выиграли с ");
inline const QString WinSuffix = QStringLiteral(" выстрела!!!");
inline const QString YouLost = QStringLiteral("Вы проиграли!");

// The status line, lblStatus.
inline const QString StatusReady = QStringLiteral("Готов");
inline const QString StatusOpponentConnected = QStringLiteral("Противник подключился");
inline const QString StatusDisconnected = QStringLiteral("Отсоединено от сервера");
inline const QString StatusSent = QStringLiteral("Отправлены данные");
inline const QString StatusConnectFirst = QStringLiteral("Сначала соединитесь с сервером");
// Refused, no such host, no answer within the connect timeout, or any other error before a
// connection.
inline const QString StatusConnectFailed = QStringLiteral("Не удалось соединиться с сервером");
// The server closed or broke a connection it had answered on.
inline const QString StatusConnectionLost = QStringLiteral("Соединение с сервером потеряно");

// The two message boxes.
inline const QString BadPlacement = QStringLiteral("Неправильная расстановка!");
inline const QString AlreadyFired = QStringLiteral("Сюда уже стрелял");

} // namespace texts
