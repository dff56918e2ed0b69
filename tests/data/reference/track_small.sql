# mysql script file: t.sql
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
#      source /path_to/t.sql;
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
CREATE TABLE track (id_nr INT NOT NULL AUTO_INCREMENT PRIMARY KEY,trackday DATE NOT NULL,tracktime TIME NOT NULL,lat  VARCHAR(8) NOT NULL,ns CHAR NOT NULL,lon  VARCHAR(9) NOT NULL,ew CHAR NOT NULL,cog DECIMAL(5,2) NOT NULL,sog DECIMAL(5,2) NOT NULL);
INSERT INTO track (trackday,tracktime,lat,ns,lon,ew,cog,sog) VALUES ('2023-03-15','12:15:00','5231.000','N','00000.001','E','90.00','5.00');
INSERT INTO track (trackday,tracktime,lat,ns,lon,ew,cog,sog) VALUES ('2023-03-15','12:00:00','5230.000','N','00430.000','E','0.00','0.00');
