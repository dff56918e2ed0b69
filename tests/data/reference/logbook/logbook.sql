# mysql script file: logbook.sql
# ............................................................
# Created by ZORVANT
#
# MySQL usage on your LAMP server in 5 steps:
# 1) start mysql-client from a commandline in a terminal with:
#      mysql -u root -p
#
# 2) select an existing database:
#      use mydatabase;
#
# 3) read this generated script file:
#      source /path_to/logbook.sql;
#
# 4) show present tables:
#      SHOW TABLES;
#
# 5) show table structure:
#      EXPLAIN tablename;
#
# Delete a complete table (be careful) with:
#      DROP TABLE tablename;
#
# note:
# Use phpMyAdmin to create a database or add specific data.
#
# ............................................................
SET NAMES latin1;
SET SESSION sql_mode = 'STRICT_TRANS_TABLES,ERROR_FOR_DIVISION_BY_ZERO,NO_ENGINE_SUBSTITUTION';
CREATE TABLE logbook (day DATE NOT NULL PRIMARY KEY,departure VARCHAR(35) NOT NULL,destination VARCHAR(35) NOT NULL,standardport VARCHAR(35) NOT NULL,HW TIME NOT NULL,sunrise TIME NOT NULL,sunset TIME NOT NULL,remarks LONGTEXT NOT NULL,weather MEDIUMTEXT NOT NULL,food MEDIUMTEXT NOT NULL,enginehours DECIMAL(8,2) NOT NULL,harbourdues DECIMAL(5,2) NOT NULL,diesel DECIMAL(3,1) NOT NULL,waterBB enum('0','1/4','1/3','1/2','2/3','3/4','max') NOT NULL,waterSB enum('0','1/4','1/3','1/2','2/3','3/4','max') NOT NULL,petroleum enum('0','1/4','1/3','1/2','2/3','3/4','max') NOT NULL,gas enum('0','1/4','1/3','1/2','2/3','3/4','max') NOT NULL,startbattery enum('0','1/4','1/2','3/4','max') NOT NULL,servicebattery enum('0','1/4','1/2','3/4','max') NOT NULL,picture VARCHAR(128) NOT NULL,pictitle VARCHAR(128) NOT NULL,video VARCHAR(128) NOT NULL,videotitle VARCHAR(128) NOT NULL);
INSERT INTO logbook (day,departure,destination,standardport,HW,sunrise,sunset,remarks,weather,food,enginehours,harbourdues,diesel,waterBB,waterSB,petroleum,gas,startbattery,servicebattery,picture,pictitle,video,videotitle) VALUES ('2013-08-05','Harlingen','Terschelling','Den Helder','10:15:00','06:01:30','21:12:05','Wind NW 4\r\nrain at noon','cloudy','pasta','1234.75','18.4','12.5','max','1/2','1/3','3/4','max','1/2','IMG_0001','Brandaris','MOV_0002','leaving');
INSERT INTO logbook (day,departure,destination,standardport,HW,sunrise,sunset,remarks,weather,food,enginehours,harbourdues,diesel,waterBB,waterSB,petroleum,gas,startbattery,servicebattery,picture,pictitle,video,videotitle) VALUES ('2013-08-17','','','','00:00:00','00:00:00','00:00:00','','','','0','0','0','0','0','0','0','0','0','','','','');
