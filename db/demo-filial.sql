-- A small church of the demo's denomination, for headquarters' summary.
-- Set before it: @nome (the church's name), @abertos (months not closed yet:
-- 1 closes through last month) and @semRepasse (the latest closed months
-- whose transfer is not registered yet). Its last year of books: a closing
-- row a month, and each closed month's transfer sent, settled by
-- headquarters but for the latest one.

UPDATE `config` SET `nomeIgreja` = @nome, `enderecoIgreja` = 'Rua das Congregações, 10';

INSERT INTO `balancetesmensais` (`mes`, `ano`, `receita`, `despesa`, `saldo`, `dtRef`, `MEAN`, `MEAR`)
WITH RECURSIVE meses (n, d) AS (
  SELECT 12, DATE_FORMAT(CURDATE(), '%Y-%m-01') - INTERVAL 12 MONTH
  UNION ALL
  SELECT n - 1, d + INTERVAL 1 MONTH FROM meses WHERE n - 1 >= @abertos
), valores AS (
  SELECT d, 3000 + (MONTH(d) * 137 + CHAR_LENGTH(@nome) * 31) MOD 900 AS propria,
         2000 + (MONTH(d) * 91 + CHAR_LENGTH(@nome) * 17) MOD 700 AS gasto
  FROM meses
)
SELECT MONTH(d), YEAR(d), saldo + gasto, gasto, saldo, d, propria * 0.05, propria * 0.05
FROM (SELECT d, propria, gasto, SUM(propria - gasto) OVER (ORDER BY d) AS saldo FROM valores) x
ORDER BY d;

INSERT INTO `anoref` (`ano`)
SELECT DISTINCT `ano` FROM `balancetesmensais` WHERE `ano` NOT IN (SELECT `ano` FROM `anoref`);

SET @ultimo = (SELECT MAX(`dtRef`) FROM `balancetesmensais`);

INSERT INTO `repasse` (`data`, `user`, `mes_ref`, `ano_ref`, `baixa`, `enviado`, `cod_anoRef`, `valor`)
SELECT LEAST(b.`dtRef` + INTERVAL 1 MONTH + INTERVAL 6 DAY, CURDATE()), 'INICIAL',
  ELT(b.`mes`, 'JAN', 'FEV', 'MAR', 'ABR', 'MAIO', 'JUN', 'JUL', 'AGO', 'SET', 'OUT', 'NOV', 'DEZ'),
  b.`ano`, IF(b.`dtRef` < @ultimo - INTERVAL @semRepasse MONTH, '1', NULL), 1, a.`cod_anoRef`, ROUND(b.`MEAN`, 2)
FROM `balancetesmensais` b JOIN `anoref` a ON a.`ano` = b.`ano`
WHERE b.`dtRef` <= @ultimo - INTERVAL @semRepasse MONTH
ORDER BY b.`dtRef`;
