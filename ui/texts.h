// Every text the windows show, in one place. A control's text is named after the control
// (Label1, CmdGame), as in form1.h.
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
// «Ваше поле» while placing: the click, the drag and the random fleet.
inline const QString OwnBoardTip =
    QStringLiteral("Щелчок ставит или убирает клетку корабля. Ведите мышь с нажатой кнопкой, "
                   "чтобы рисовать корабли или стирать их. Ctrl+R расставляет весь флот случайно");

// A private-network address; the player types the real one.
inline const QString DefaultServerAddress = QStringLiteral("192.168.0.2");

// The game line, lblGame.
inline const QString PlaceShips = QStringLiteral("Располагайте корабли");
inline const QString AllShipsPlaced = QStringLiteral("Вы расположили все корабли! Начинайте игру!");
inline const QString GameStarted = QStringLiteral("Игра начата");
// Said to a screen reader when Ctrl+R laid a fleet.
inline const QString FleetLaid = QStringLiteral("Корабли расставлены случайно");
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
// The other side placed its fleet anew: the game it left is over, and a new one begins.
inline const QString OpponentNewGame = QStringLiteral("Противник начал новую игру");
// The other side has the move.
inline const QString OpponentMoves = QStringLiteral("Ход противника");
// A new game, and whose move opens it: YourMove or OpponentMoves.
inline QString newGame(const QString& move) {
    return OpponentNewGame + QStringLiteral(". ") + move;
}
// The link broke in the middle of a game; the game waits for the next connection.
inline const QString LinkLost =
    QStringLiteral("Связь потеряна. Соединитесь снова, чтобы продолжить");

// A game cut off by the end of the program, restored at its next start.
inline const QString ClientGameRestored =
    QStringLiteral("Прерванная игра восстановлена. Соединитесь, чтобы продолжить");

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
// An attempt under way.
inline const QString StatusConnecting = QStringLiteral("Соединение…");
// The attempt made a connection; the server has not spoken yet.
inline const QString StatusConnected = QStringLiteral("Соединено с сервером");
// The server closed the connection after the game was won or lost.
inline const QString StatusClosedAfterGame = QStringLiteral("Соединение закрыто: игра окончена");
// The server closed the connection before its first message: it has a player already, or it is
// no server of this game.
inline const QString StatusNotAccepted =
    QStringLiteral("Сервер не принял: там, видимо, уже идёт игра");

// The two message boxes.
inline const QString BadPlacement = QStringLiteral("Неправильная расстановка!");
inline const QString AlreadyFired = QStringLiteral("Сюда уже стрелял");

} // namespace texts

// The host window, veltarin-server. It shares the client's texts for the controls, the boards and
// the shots of either side; these are its own.
namespace texts::host {

inline const QString AppTitle = QStringLiteral("Вельтарин - Сервер");

// The address row and the button in place of the client's «Соединиться».
inline const QString Label1 = QStringLiteral("Ваш IP");
inline const QString AddressHint =
    QStringLiteral("Этот адрес ваш друг вводит в поле «IP сервера» своего окна");
inline const QString CmdListen = QStringLiteral("Слушать");

// The game line, lblGame.
inline const QString WaitingForPlayer =
    QStringLiteral("Ждём, когда противник расставит корабли и подключится");
inline const QString PlayerWaits = QStringLiteral("Противник ждёт. Располагайте корабли");
inline const QString PlayerMoves = OpponentMoves;
inline const QString PlayerBack = QStringLiteral("Противник вернулся. Ход противника");
inline const QString PlayerGone = QStringLiteral("Ждём, когда противник вернётся в игру");
// A game cut off by the end of the program, restored at its next start for its player.
inline const QString GameRestored = QStringLiteral("Прерванная игра восстановлена. Ждём игрока");

// The status line, lblStatus.
inline const QString StatusListening = QStringLiteral("Ждём подключения противника");
inline const QString StatusPlayerLeft = QStringLiteral("Противник отключился");
inline const QString StatusDropped = QStringLiteral("Отсоединено от противника");
inline const QString StatusSilentPlayerDropped =
    QStringLiteral("Подключившийся не прислал своё поле и отключен");
inline QString statusNoRight(int port) {
    return QStringLiteral("Не хватает прав, чтобы открыть порт %1").arg(port);
}
inline QString statusPortTaken(int port) {
    return QStringLiteral("Порт %1 занят другой программой").arg(port);
}
inline QString statusListenFailed(int port) {
    return QStringLiteral("Не удалось открыть порт %1").arg(port);
}

// A path as a shell reads it back whole, whatever it holds: in single quotes.
inline QString shellQuoted(QString path) {
    return QLatin1Char('\'') + path.replace(QLatin1Char('\''), QStringLiteral("'\\''")) +
           QLatin1Char('\'');
}

// The one box when the host cannot listen; `program` is the path of the host's program file.
// Rich text, so that the command stays on one line whatever the box's width.
inline QString boxNoRight(int port, const QString& program) {
    return QStringLiteral("<p>Противник подключается к порту %1, а порты ниже 1024 может открыть "
                          "только программа с особым правом.</p>"
                          "<p>Дайте серверу это право командой</p>"
                          "<p style=\"white-space:pre\">sudo setcap cap_net_bind_service=+ep %2</p>"
                          "<p>и запустите сервер снова. Расставлять корабли можно уже сейчас.</p>")
        .arg(port)
        .arg(shellQuoted(program).toHtmlEscaped());
}
inline QString boxPortTaken(int port) {
    return QStringLiteral("Порт %1 уже занят: наверное, запущен другой сервер Вельтарина или "
                          "компьютерный противник.\n\n"
                          "Закройте его и нажмите «Слушать». Расставлять корабли можно уже сейчас.")
        .arg(port);
}
inline QString boxListenFailed(int port) {
    return QStringLiteral("Не удалось открыть порт %1.\n\n"
                          "Нажмите «Слушать», чтобы попробовать снова. Расставлять корабли можно "
                          "уже сейчас.")
        .arg(port);
}

} // namespace texts::host

// The window for playing the computer, veltarin-solo.
namespace texts::solo {

inline const QString Title = QStringLiteral("Вельтарин - Игра с компьютером");
inline const QString Choose = QStringLiteral("С кем сыграть?");

// Each level: its name, one line on how it plays, and the mean number of shots it needs to sink
// a whole fleet (bench_players, 2,000 random fleets).
struct Level {
    QString name;
    QString line;
    QString shots;
};
inline const Level Levels[] = {
    {QStringLiteral("Новичок"),
     QStringLiteral("Стреляет без плана, но раненый корабль обычно добивает."),
     QStringLiteral("в среднем 80 выстрелов")},
    {QStringLiteral("Любитель"),
     QStringLiteral("Бьёт вокруг каждого попадания, а в открытой воде ищет наугад."),
     QStringLiteral("в среднем 68 выстрелов")},
    {QStringLiteral("Опытный"),
     QStringLiteral("Добивает корабли, ищет шахматным узором от середины к краям, не стреляет "
                    "рядом с потопленными."),
     QStringLiteral("в среднем 61 выстрел")},
    {QStringLiteral("Адмирал"),
     QStringLiteral("Сильнее всех: бьёт туда, где корабль вероятнее всего."),
     QStringLiteral("в среднем 55,5 выстрела")},
};

inline const QString Play = QStringLiteral("Играть");
// The game's sounds on or off, for every window of the game (M in the game's windows).
inline const QString Sound = QStringLiteral("Звук");
inline const QString ClientAlone = QStringLiteral("Открыть окно игры без противника");
inline const QString Copy = QStringLiteral("Копировать");
inline const QString Starting = QStringLiteral("Запускаем компьютерного противника…");

inline QString portServed(int port) {
    return QStringLiteral("Порт %1 уже занят: на этом компьютере уже работает сервер Вельтарина "
                          "или компьютерный противник. Закройте его и нажмите «Играть» снова, "
                          "или откройте окно игры и играйте с тем, кто занял порт.")
        .arg(port);
}
inline QString noRight(int port) {
    return QStringLiteral("Компьютерный противник не может открыть порт %1: порты ниже 1024 "
                          "открывает только программа с особым правом. Дайте ему это право "
                          "командой ниже и нажмите «Играть» снова.")
        .arg(port);
}
// `why` is the opponent's own line, in English.
inline QString failed(const QString& why) {
    return QStringLiteral("Компьютерный противник не запустился. %1").arg(why).trimmed();
}
inline const QString ClientFailed = QStringLiteral("Не удалось открыть окно игры.");
inline const QString NoAnswer =
    QStringLiteral("Компьютерный противник запустился, но не отвечает на соединения.");

// The word for `count` shots, as it agrees with the number: 21 выстрел, 22 выстрела, 25 выстрелов.
inline QString shotsWord(int count) {
    const int lastTwo = count % 100;
    const int last = count % 10;
    if (last == 1 && lastTwo != 11) {
        return QStringLiteral("выстрел");
    }
    if (last >= 2 && last <= 4 && (lastTwo < 12 || lastTwo > 14)) {
        return QStringLiteral("выстрела");
    }
    return QStringLiteral("выстрелов");
}
// Under a level once a game against it is in the record; `best` is 0 before the first win.
inline QString record(int games, int wins, int best) {
    QString line = QStringLiteral("Игр: %1, побед: %2").arg(games).arg(wins);
    if (best > 0) {
        line += QStringLiteral(", лучшая победа: %1 %2").arg(best).arg(shotsWord(best));
    }
    return line;
}

// The statistics: a window with a chart of the wins.
inline const QString Statistics = QStringLiteral("Статистика");
inline const QString StatisticsTitle = QStringLiteral("Вельтарин - Статистика");
inline const QString ChartHeading = QStringLiteral("Ваши победы над компьютером");
inline const QString NoWinsYet =
    QStringLiteral("Побед пока нет. Выиграйте у компьютера, и здесь появится каждая победа.");
inline const QString AxisShots = QStringLiteral("Выстрелов до победы");
inline const QString AxisWins = QStringLiteral("Победы по порядку");
// A level in the chart's legend; `mean` is written with its decimal comma.
inline QString chartLegend(const QString& level, int wins, const QString& mean) {
    return QStringLiteral("%1: побед %2, в среднем %3").arg(level).arg(wins).arg(mean);
}

} // namespace texts::solo

// What a screen reader says of the boards: the columns as players name them, the rows by number,
// and each cell by where it is and what is known of it, as «Б5: промах».
namespace texts::access {

// The ten columns from the left; Й is skipped, as players skip it.
inline const QString ColumnLetters = QStringLiteral("АБВГДЕЖЗИК");
// Between a cell's place and its state.
inline const QString NameSeparator = QStringLiteral(": ");

inline const QString Water = QStringLiteral("вода");
inline const QString OwnShip = QStringLiteral("ваш корабль");
inline const QString NotFiredAt = QStringLiteral("не стреляли");
inline const QString Miss = QStringLiteral("промах");
inline const QString Hit = QStringLiteral("попадание");
inline const QString Sunk = QStringLiteral("корабль потоплен");
// A ship of the opponent never hit, shown when the game is lost.
inline const QString ShipShown = QStringLiteral("корабль противника");

// Said after a board's name: how it is played from the keyboard.
inline const QString BoardHint =
    QStringLiteral("Стрелки выбирают клетку, пробел или Enter нажимают её");

} // namespace texts::access

// The list of the LAN's hosts under the client's address box (ui/host_list.h); the name a host
// announces itself by is net/lan_texts.h's.
namespace texts::lan {

// A row of the list: the host's name and its address; a host in a game says so.
inline QString hostRow(const QString& name, const QString& address, bool inGame) {
    return inGame ? QStringLiteral("%1 — %2 (идёт игра)").arg(name, address)
                  : QStringLiteral("%1 — %2").arg(name, address);
}
// The button inside the address box that opens the list.
inline const QString ListButton = QStringLiteral("Игры в вашей сети (стрелка вниз)");

} // namespace texts::lan

// The chat with the opponent, in a window of its own beside the game's (ui/chat_window.h).
namespace texts::chat {

inline const QString Title = QStringLiteral("Вельтарин - Чат");
// Before each line of the conversation: ours, then the opponent's.
inline const QString Ours = QStringLiteral("Вы: ");
inline const QString Theirs = QStringLiteral("Противник: ");
// The game's status line while a message waits to be read.
inline const QString NewMessage = QStringLiteral("Новое сообщение от противника");
// Ctrl+T in the client without a channel: the server refused it, or has none.
inline const QString Unavailable = QStringLiteral("Чат недоступен: сервер его не поддерживает");
// The same in the host window: nobody is connected, or the player's program has no chat.
inline const QString NoPlayer = QStringLiteral("Чат недоступен: противник не подключен");
inline const QString PlayerWithoutChat =
    QStringLiteral("Чат недоступен: программа противника его не поддерживает");
// The last line of a conversation whose channel has ended.
inline const QString Closed = QStringLiteral("Чат закрыт");
// What a screen reader calls the two parts of the window.
inline const QString ConversationName = QStringLiteral("Разговор");
inline const QString InputName = QStringLiteral("Сообщение");

} // namespace texts::chat
