# mysql script file: notes.sql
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
#      source /path_to/notes.sql;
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
CREATE TABLE notes (id_nr INT NOT NULL AUTO_INCREMENT PRIMARY KEY,noteday DATE NOT NULL,notetime TIME NOT NULL,notetype enum('depart','arrival','note') NOT NULL,note VARCHAR(65) NOT NULL,id_waypoint VARCHAR(35) NOT NULL,heading INT(11) NOT NULL,log DECIMAL(8,2) NOT NULL,speed DECIMAL(2,1) NOT NULL,depth DECIMAL(10,1) NOT NULL,foresail enum('0','highaspect','genua','jager','standard') NOT NULL,mainsail enum('0','max','flat','reef1','reef2') NOT NULL,barometer INT(11) NOT NULL,winddire INT(11) NOT NULL,windspeed DECIMAL(2,1) NOT NULL,tidaldire INT(11) NOT NULL,tidalspeed DECIMAL(2,1) NOT NULL,picture VARCHAR(128) NOT NULL,pictitle VARCHAR(128) NOT NULL,video VARCHAR(128) NOT NULL,videotitle VARCHAR(128) NOT NULL);
INSERT INTO notes (id_nr,noteday,notetime,notetype,note,id_waypoint,heading,log,speed,depth,foresail,mainsail,barometer,winddire,windspeed,tidaldire,tidalspeed,picture,pictitle,video,videotitle) VALUES ('1','2013-08-05','10:15:00','arrival','O\'Brien \\ \'x\'\n','','0','0','5.5','0','0','0','0','0','0','0','0','','','','');
INSERT INTO notes (id_nr,noteday,notetime,notetype,note,id_waypoint,heading,log,speed,depth,foresail,mainsail,barometer,winddire,windspeed,tidaldire,tidalspeed,picture,pictitle,video,videotitle) VALUES ('2','2013-08-05','11:00:00','depart','second','','0','0','0','0','0','0','0','0','0','0','0','','','','');
INSERT INTO notes (id_nr,noteday,notetime,notetype,note,id_waypoint,heading,log,speed,depth,foresail,mainsail,barometer,winddire,windspeed,tidaldire,tidalspeed,picture,pictitle,video,videotitle) VALUES ('5','2013-08-06','08:30:00','depart','fifth','','0','0','0','0','0','0','0','0','0','0','0','','','','');
