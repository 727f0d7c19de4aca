-- The demo church's Sunday school: two classes, their teachers and pupils.

INSERT INTO `turma` (`nomeTurma`) VALUES ('JOVENS'), ('ADULTOS');

-- A permanent teacher and a substitute in each class.
INSERT INTO `professores` (`situacao`, `cod_mem`, `cod_turma`)
SELECT p.situacao, m.`cod_mem`, t.`cod_turma`
FROM (SELECT 'PEDRO HENRIQUE LIMA' AS nome, 'EF' AS situacao, 'JOVENS' AS turma
      UNION ALL SELECT 'LUCAS GABRIEL ROCHA', 'SUB', 'JOVENS'
      UNION ALL SELECT 'ANA CAROLINA D''ÁVILA', 'EF', 'ADULTOS'
      UNION ALL SELECT 'MARIA APARECIDA SOUZA', 'SUB', 'ADULTOS') AS p
JOIN `membros` m ON m.`nomec` = p.nome
JOIN `turma` t ON t.`nomeTurma` = p.turma;

-- Pupils: the members who do not teach, the younger ones with the youth.
INSERT INTO `membroturma` (`cod_turma`, `cod_mem`)
SELECT t.`cod_turma`, m.`cod_mem`
FROM `membros` m
JOIN `turma` t ON t.`nomeTurma` = IF(m.`dt_nasc` > CURDATE() - INTERVAL 30 YEAR, 'JOVENS', 'ADULTOS')
WHERE m.`cod_mem` NOT IN (SELECT `cod_mem` FROM `professores`) AND m.`cod_mem` MOD 3 = 0;
