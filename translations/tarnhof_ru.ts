<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ru_RU">
<context>
    <name>TCredentialCommands</name>
    <message>
        <source>%1 names no FTP host (the host attribute of its ftp section): the credentials are kept for a host, so name it there first, then run %2 --set-credentials again.</source>
        <translation>В %1 не указан FTP-сервер (атрибут host раздела ftp): учётные данные хранятся для сервера, поэтому сначала укажите его там, затем снова запустите %2 --set-credentials.</translation>
    </message>
    <message>
        <source>%1 gives the FTP user name and password itself (the user and pw attributes of its ftp section), and those are used: change them there, or take them out to have them asked for and stored.</source>
        <translation>В %1 уже заданы имя пользователя и пароль FTP (атрибуты user и pw раздела ftp), и используются они: измените их там или уберите, чтобы их запросили и сохранили.</translation>
    </message>
    <message>
        <source>The FTP user name comes from %1 (the user attribute of its ftp section); only the password is asked for.</source>
        <translation>Имя пользователя FTP берётся из %1 (атрибут user раздела ftp); запрашивается только пароль.</translation>
    </message>
    <message>
        <source>The FTP password comes from %1 (the pw attribute of its ftp section); only the user name is asked for.</source>
        <translation>Пароль FTP берётся из %1 (атрибут pw раздела ftp); запрашивается только имя пользователя.</translation>
    </message>
    <message>
        <source>Nothing stored: the FTP credentials stay as they were.</source>
        <translation>Ничего не сохранено: учётные данные FTP остались прежними.</translation>
    </message>
    <message>
        <source>The FTP credentials could not be stored in %1: its folder must be writable by this user.</source>
        <translation>Не удалось сохранить учётные данные FTP в %1: у этого пользователя должно быть право записи в его папку.</translation>
    </message>
    <message>
        <source>FTP user name and password for %1 stored in %2, encoded and bound to this machine. A %3 waiting after a refused login takes them at once; one whose login works uses them from its next start.</source>
        <translation>Имя пользователя и пароль FTP для %1 сохранены в %2 в закодированном виде и привязаны к этому компьютеру. %3, ожидающий после отказа во входе, сразу возьмёт их; тот, чей вход работает, применит их со следующего запуска.</translation>
    </message>
    <message>
        <source>FTP user name for %1 stored in %2, encoded and bound to this machine. A %3 waiting after a refused login takes them at once; one whose login works uses them from its next start.</source>
        <translation>Имя пользователя FTP для %1 сохранено в %2 в закодированном виде и привязано к этому компьютеру. %3, ожидающий после отказа во входе, сразу возьмёт его; тот, чей вход работает, применит его со следующего запуска.</translation>
    </message>
    <message>
        <source>FTP password for %1 stored in %2, encoded and bound to this machine. A %3 waiting after a refused login takes them at once; one whose login works uses them from its next start.</source>
        <translation>Пароль FTP для %1 сохранён в %2 в закодированном виде и привязан к этому компьютеру. %3, ожидающий после отказа во входе, сразу возьмёт его; тот, чей вход работает, применит его со следующего запуска.</translation>
    </message>
</context>
<context>
    <name>TFolderSettings</name>
    <message>
        <source>%1 host changed from %2 to %3: the credentials stored for %2 are void</source>
        <translation>%1: сервер сменился с %2 на %3; учётные данные, сохранённые для %2, больше не действуют</translation>
    </message>
</context>
<context>
    <name>TInputDialogs</name>
    <message>
        <source>OK</source>
        <translation>ОК</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Отмена</translation>
    </message>
</context>
<context>
    <name>TMainCore</name>
    <message>
        <source>Input mail user:</source>
        <translation>Введите имя пользователя почты:</translation>
    </message>
    <message>
        <source>Input mail pw:</source>
        <translation>Введите пароль почты:</translation>
    </message>
    <message>
        <source>Input mqtt user:</source>
        <translation>Введите имя пользователя MQTT:</translation>
    </message>
    <message>
        <source>Input mqtt pw:</source>
        <translation>Введите пароль MQTT:</translation>
    </message>
</context>
<context>
    <name>TMainForm</name>
    <message>
        <source>menu</source>
        <translation>меню</translation>
    </message>
    <message>
        <source>Enter</source>
        <translation>Ввод</translation>
    </message>
    <message>
        <source>Program</source>
        <translation>Программа</translation>
    </message>
    <message>
        <source>On</source>
        <translation>Вкл</translation>
    </message>
    <message>
        <source>Off</source>
        <translation>Выкл</translation>
    </message>
    <message>
        <source>Year</source>
        <translation>Год</translation>
    </message>
    <message>
        <source>Month</source>
        <translation>Месяц</translation>
    </message>
    <message>
        <source>Week</source>
        <translation>Неделя</translation>
    </message>
    <message>
        <source>Day</source>
        <translation>День</translation>
    </message>
    <message>
        <source>Put</source>
        <translation>Отправить</translation>
    </message>
    <message>
        <source>Get</source>
        <translation>Получить</translation>
    </message>
    <message>
        <source>File</source>
        <translation>Файл</translation>
    </message>
    <message>
        <source>Exit</source>
        <translation>Выход</translation>
    </message>
    <message>
        <source>Control</source>
        <translation>Управление</translation>
    </message>
    <message>
        <source>Year plot</source>
        <translation>График за год</translation>
    </message>
    <message>
        <source>Month plot</source>
        <translation>График за месяц</translation>
    </message>
    <message>
        <source>Week plot</source>
        <translation>График за неделю</translation>
    </message>
    <message>
        <source>Day plot</source>
        <translation>График за день</translation>
    </message>
    <message>
        <source>8036 StartControl</source>
        <translation>8036: ручное управление</translation>
    </message>
    <message>
        <source>8036 Disconnect </source>
        <translation>8036: отключить </translation>
    </message>
    <message>
        <source>Remote control</source>
        <translation>Удалённое управление</translation>
    </message>
</context>
<context>
    <name>TManualControl</name>
    <message>
        <source>programming BM8036</source>
        <translation>программирование BM8036</translation>
    </message>
    <message>
        <source>reading data from BM8036</source>
        <translation>чтение данных из BM8036</translation>
    </message>
    <message>
        <source>Programming failed, try yet</source>
        <translation>Программирование не удалось, попробуйте ещё раз</translation>
    </message>
    <message>
        <source>Wait a few seconds</source>
        <translation>Подождите несколько секунд</translation>
    </message>
    <message>
        <source>wait please</source>
        <translation>подождите, пожалуйста</translation>
    </message>
    <message>
        <source>switching program %1</source>
        <translation>переключение программы %1</translation>
    </message>
</context>
<context>
    <name>TObtainSetting</name>
    <message>
        <source>Input user:</source>
        <translation>Введите имя пользователя:</translation>
    </message>
    <message>
        <source>Input pw:</source>
        <translation>Введите пароль:</translation>
    </message>
    <message>
        <source>Input key:</source>
        <translation>Введите ключ подписи команд:</translation>
    </message>
    <message>
        <source>Input %1:</source>
        <translation>Введите %1:</translation>
    </message>
    <message>
        <source>The setting &quot;%1&quot; could not be stored.</source>
        <translation>Не удалось сохранить настройку «%1».</translation>
    </message>
</context>
<context>
    <name>TPosixPortSystem</name>
    <message>
        <source>port %1 available again</source>
        <translation>порт %1 снова доступен</translation>
    </message>
</context>
<context>
    <name>TPublishing</name>
    <message>
        <source>Input command</source>
        <translation>Введите команду</translation>
    </message>
    <message>
        <source>example: P1=&quot;0&quot;</source>
        <translation>например: P1=&quot;0&quot;</translation>
    </message>
    <message>
        <source>Confirm command: %1</source>
        <translation>Подтвердите команду: %1</translation>
    </message>
    <message>
        <source>Y or N</source>
        <translation>Д или Н (Y или N)</translation>
    </message>
    <message>
        <source>Y</source>
        <comment>the answer that confirms</comment>
        <translation>Д</translation>
    </message>
</context>
<context>
    <name>TSplash_Form</name>
    <message>
        <source>info</source>
        <translation>сообщение</translation>
    </message>
</context>
</TS>
