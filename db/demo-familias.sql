-- The demo church's families: birth dates, telephones, professions, blood
-- types and licences for the givers of demo-finance.sql, a few other civil
-- statuses, their children, and the couples among the married. Applied after
-- demo-finance.sql (it completes its members).

UPDATE `membros` SET
  `dt_nasc` = '1950-01-01' + INTERVAL ((`cod_mem` * 997) MOD 20000) DAY,
  `tel_cel` = CONCAT('(11)9', LPAD((`cod_mem` * 7919) MOD 10000, 4, '0'), '-', LPAD((`cod_mem` * 4729) MOD 10000, 4, '0')),
  `tel_res` = IF(`cod_mem` MOD 3 = 0, CONCAT('(11)3', LPAD((`cod_mem` * 613) MOD 1000, 3, '0'), '-', LPAD((`cod_mem` * 97) MOD 10000, 4, '0')), NULL),
  `profissao` = ELT(1 + `cod_mem` MOD 10, 'PROFESSOR', 'PROFESSORA', 'ENFERMEIRA', 'MOTORISTA', 'ENGENHEIRO',
                    'COMERCIANTE', 'APOSENTADO(A)', 'ESTUDANTE', 'ADVOGADA', 'PEDREIRO'),
  `sague` = ELT(1 + `cod_mem` MOD 8, 'O+', 'A+', 'B+', 'AB+', 'O-', 'A-', 'B-', 'AB-'),
  `cat_cnh` = ELT(1 + `cod_mem` MOD 5, 'B', 'AB', NULL, 'D', NULL),
  `est_civil` = CASE WHEN `cod_mem` MOD 11 = 0 THEN 'SOLTEIRO(A)' WHEN `cod_mem` MOD 13 = 0 THEN 'AMIGADO(A)'
                     WHEN `cod_mem` MOD 17 = 0 THEN 'DIVORCIADO(A)' WHEN `cod_mem` MOD 19 = 0 THEN 'VIÚVO(A)'
                     ELSE `est_civil` END
WHERE `dt_nasc` IS NULL AND `tel_cel` IS NULL AND `profissao` IS NULL;

-- The married, paired in the order they joined; one couple still without its wedding date.
INSERT INTO `conjuge` (`membro1`, `membro2`, `dt_casorio`, `bodas`)
SELECT h.`nomec`, m.`nomec`,
  IF(h.n = 3, NULL, CURDATE() - INTERVAL (h.n * 4 + 1) YEAR - INTERVAL (h.n * 23) DAY), NULL
FROM (SELECT `nomec`, ROW_NUMBER() OVER (ORDER BY `cod_mem`) AS n FROM `membros`
      WHERE `sexo` = 'M' AND `est_civil` = 'CASADO(A)' AND `nomec` NOT IN (SELECT `membro1` FROM `conjuge`)) h
JOIN (SELECT `nomec`, ROW_NUMBER() OVER (ORDER BY `cod_mem`) AS n FROM `membros`
      WHERE `sexo` = 'F' AND `est_civil` = 'CASADO(A)' AND `nomec` NOT IN (SELECT `membro2` FROM `conjuge`)) m
  ON m.n = h.n
WHERE h.n <= 10;

-- A couple in a stable union.
INSERT INTO `conjuge` (`membro1`, `membro2`, `dt_casorio`, `bodas`)
SELECT h.`nomec`, m.`nomec`, CURDATE() - INTERVAL 3 YEAR - INTERVAL 40 DAY, NULL
FROM (SELECT `nomec` FROM `membros` WHERE `sexo` = 'M' AND `est_civil` = 'AMIGADO(A)' ORDER BY `cod_mem` LIMIT 1) h
JOIN (SELECT `nomec` FROM `membros` WHERE `sexo` = 'F' AND `est_civil` = 'AMIGADO(A)' ORDER BY `cod_mem` LIMIT 1) m;

-- Children of the married women, born in every month of the year.
INSERT INTO `dependentes` (`nomec`, `dt_nas`, `tel1`, `cod_mem`)
SELECT CONCAT(ELT(1 + `cod_mem` MOD 6, 'LUCAS', 'SOFIA', 'MIGUEL', 'ALICE', 'DAVI', 'LAURA'), ' ',
              SUBSTRING_INDEX(`nomec`, ' ', -1)),
  CURDATE() - INTERVAL (3 + `cod_mem` MOD 12) YEAR - INTERVAL ((`cod_mem` * 31) MOD 365) DAY, `tel_cel`, `cod_mem`
FROM `membros` WHERE `sexo` = 'F' AND `est_civil` = 'CASADO(A)';
