-- The demo church's comings and goings of the last months, for the
-- dashboard's chart of arrivals and departures: new members received by
-- letter or baptism, and two who moved away.
INSERT INTO `membros` (`nomec`, `sexo`, `cidade`, `uf_end`, `situacao`, `est_civil`, `dt_nasc`, `dt_chegada`, `dt_saida`,
                       `consente_foto`, `consente_contato`)
SELECT n.nome, n.sexo, 'SÃO PAULO', 'SP', n.situacao, n.civil, n.nasc, CURDATE() - INTERVAL n.chegou MONTH,
       IF(n.saiu IS NULL, NULL, CURDATE() - INTERVAL n.saiu MONTH), 1, 1
FROM (SELECT 'LUCAS MENDES' AS nome, 'M' AS sexo, 'Ativo' AS situacao, 'SOLTEIRO(A)' AS civil, '1998-04-12' AS nasc, 1 AS chegou, NULL AS saiu
      UNION ALL SELECT 'RAQUEL NUNES', 'F', 'Ativo', 'CASADO(A)', '1990-08-23', 2, NULL
      UNION ALL SELECT 'TIAGO NUNES', 'M', 'Ativo', 'CASADO(A)', '1988-01-30', 2, NULL
      UNION ALL SELECT 'SARA MONTEIRO', 'F', 'Ativo', 'SOLTEIRO(A)', '2001-06-05', 4, NULL
      UNION ALL SELECT 'DANIEL COSTA', 'M', 'Ativo', 'SOLTEIRO(A)', '1995-10-17', 5, NULL
      UNION ALL SELECT 'PRISCILA RAMOS', 'F', 'Ativo', 'CASADO(A)', '1983-03-02', 7, NULL
      UNION ALL SELECT 'ELIAS PRADO', 'M', 'Ativo', 'VIÚVO(A)', '1956-12-09', 9, NULL
      UNION ALL SELECT 'NOEMI PRADO', 'F', 'Transferido', 'CASADO(A)', '1979-02-14', 60, 3
      UNION ALL SELECT 'SAMUEL PRADO', 'M', 'Transferido', 'CASADO(A)', '1977-09-21', 60, 3
      UNION ALL SELECT 'JONAS TEIXEIRA', 'M', 'Inativo', 'SOLTEIRO(A)', '1992-05-28', 40, 8) AS n
WHERE NOT EXISTS (SELECT 1 FROM `membros` m WHERE m.`nomec` = n.nome);

-- Birthdays and a wedding anniversary in the week the demo is made.
INSERT INTO `membros` (`nomec`, `sexo`, `cidade`, `uf_end`, `situacao`, `est_civil`, `dt_nasc`, `dt_chegada`, `consente_foto`, `consente_contato`)
SELECT n.nome, n.sexo, 'SÃO PAULO', 'SP', 'Ativo', n.civil, CURDATE() - INTERVAL n.anos YEAR + INTERVAL n.dias DAY,
       CURDATE() - INTERVAL 6 YEAR, 1, 1
FROM (SELECT 'ESTER VASCONCELOS' AS nome, 'F' AS sexo, 'CASADO(A)' AS civil, 41 AS anos, 0 AS dias
      UNION ALL SELECT 'MATEUS VASCONCELOS', 'M', 'CASADO(A)', 44, 2
      UNION ALL SELECT 'JOÃO PEDRO ALVES', 'M', 'SOLTEIRO(A)', 15, -1) AS n
WHERE NOT EXISTS (SELECT 1 FROM `membros` m WHERE m.`nomec` = n.nome);
INSERT INTO `conjuge` (`membro1`, `membro2`, `dt_casorio`, `bodas`)
SELECT 'MATEUS VASCONCELOS', 'ESTER VASCONCELOS', CURDATE() - INTERVAL 15 YEAR + INTERVAL 1 DAY, 'CRISTAL'
FROM DUAL WHERE NOT EXISTS (SELECT 1 FROM `conjuge` WHERE `membro1` = 'MATEUS VASCONCELOS');
