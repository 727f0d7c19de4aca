-- The demo church's Sunday-school roll: the last twelve Sundays of each
-- class (today's too, when today is a Sunday), about seven pupils in ten there.
-- A Sunday of a month the books have closed already is recorded without its
-- offering: a closed month's class offering can no longer be entered.

INSERT INTO `ebd_aula` (`cod_turma`, `data`, `visitantes`, `biblias`, `oferta`, `user`)
WITH RECURSIVE domingos (n, dia) AS (
  SELECT 0, CURDATE() - INTERVAL (DAYOFWEEK(CURDATE()) - 1) DAY
  UNION ALL
  SELECT n + 1, dia - INTERVAL 7 DAY FROM domingos WHERE n < 11
)
SELECT t.`cod_turma`, d.dia, (d.n + t.`cod_turma`) MOD 4, 2 + (d.n * 7 + t.`cod_turma`) MOD 5,
       IF(d.dia <= (SELECT LAST_DAY(MAX(`dtRef`)) FROM `balancetesmensais`), 0,
          12 + (d.n * 13 + t.`cod_turma` * 5) MOD 30 + 0.50), 'INICIAL'
FROM domingos d CROSS JOIN `turma` t;

INSERT INTO `ebd_presenca` (`cod_aula`, `cod_mem`, `presente`)
SELECT a.`cod_aula`, mt.`cod_mem`, (a.`cod_aula` * 7 + mt.`cod_mem` * 3) MOD 10 < 7
FROM `ebd_aula` a JOIN `membroturma` mt ON mt.`cod_turma` = a.`cod_turma`;
